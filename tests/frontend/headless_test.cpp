// The headless script language and how a run ends.
#include <gtest/gtest.h>

#include "frontend/headless/headless.h"
#include "platform/crt.h"
#include "platform/keyboard.h"
#include "support/scripted_machine.h"

using namespace platform;

TEST(HeadlessScript, ParsesEveryCommand) {
  std::string error;
  auto s = frontend::ParseScript("# comment\n\nwait 250\nkey Down Ctrl+End F10\ntype Hi there\n"
                                 "screenshot a.png\ntextshot b.txt\n",
                                 error);
  ASSERT_TRUE(s) << error;
  ASSERT_EQ(s->size(), 5u);
  EXPECT_EQ((*s)[0].wait_ms, 250);
  EXPECT_EQ((*s)[1].keys, (std::vector<uint16_t>{0x5000, 0x7500, 0x4400}));
  EXPECT_EQ((*s)[2].keys.size(), 8u) << "typed text keeps its blank";
  EXPECT_EQ((*s)[2].keys[0], 0x2348);
  EXPECT_EQ((*s)[3].path, "a.png");
  EXPECT_EQ((*s)[4].kind, frontend::ScriptCommand::kTextshot);
}

TEST(HeadlessScript, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"wait 10\nkey Sideways\n", "script line 2: unknown key 'Sideways'"},
      {"wait soon\n", "script line 1: wait needs a number"},
      {"\n\njump 3\n", "script line 3: unknown command 'jump'"},
      {"key\n", "script line 1: key needs at least one key name"},
      {"screenshot\n", "script line 1: screenshot needs a file name"},
      {"wait 10\ntype caf\xe9 ok\n", "script line 2: not valid UTF-8"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(frontend::ParseScript(c.text, error)) << c.text;
    // rfind with position 0 only matches at the start, so the message must begin with the expected
    // text and may say more after it.
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
  }
}

// The run ends by throwing ProgramExit with code 3 rather than by returning, so the test catches
// it and checks the code.
TEST(HeadlessScript, KeysArriveAfterTheirWaitAndAnEmptyScriptEndsTheRun) {
  ScriptedMachine m("wait 100\nkey Enter\n");
  TimeNs start = Now();
  EXPECT_EQ(CrtReadKey(), 0x0D);
  // The key must come after its 100 ms wait and within 1 ms of it, so the wait neither cuts short
  // nor drags.
  EXPECT_GE(Now() - start, 100 * kNsPerMs);
  EXPECT_LT(Now() - start, 101 * kNsPerMs);
  try {
    CrtReadKey();
    FAIL() << "a key read with the script used up must end the run";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 3);
  }
}

TEST(HeadlessScript, PollingWithTheScriptUsedUpEndsAfterTheIdleLimit) {
  ScriptedMachine m("wait 10\n");
  // The limit is in nanoseconds: 2'000'000'000 is 2 s of idle polling after the 10 ms script, so
  // the run must end before 3 s, long before 100000 polls of 10 ms (1000 s) are done.
  m.host->SetIdleLimitAfterScript(2'000'000'000);
  try {
    for (int i = 0; i < 100000; ++i) {
      if (CrtKeyPressed()) CrtReadKey();
      CrtDelay(10);
    }
    FAIL();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 3);
    EXPECT_LT(Now(), 3'000'000'000);
  }
}

TEST(HeadlessScript, MoreKeysThanTheQueueHoldsWaitForRoom) {
  std::string script = "key";
  for (int i = 0; i < 20; ++i) script += " Down";
  ScriptedMachine m(script + "\n");
  int got = 0;
  for (int i = 0; i < 20; ++i) {
    // Each Down is read in two calls, 0 and then 0x50, so all 20 arrive as 40 reads in order.
    EXPECT_EQ(CrtReadKey(), 0);
    EXPECT_EQ(CrtReadKey(), 0x50);
    ++got;
  }
  EXPECT_EQ(got, 20);
}

// The script is used up once its last textshot runs; a blocked key read after that still ends the
// run with code 3, well within 1 s.
TEST(HeadlessScript, ACaptureAsTheLastLineStillEndsABlockedRun) {
  ScriptedMachine m("wait 10\ntextshot /dev/null\n");
  try {
    CrtReadKey();
    FAIL();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 3);
    EXPECT_LT(Now(), 1'000'000'000);
  }
}
