// The article text sink: the pack reader's BlockSink while the viewer takes
// an article out of the pack. Cuts each block into short pieces for the ANSI
// interpreter and stops feeding it once the text has reached the row limit.
#pragma once

#include <cstdint>
#include "platform/text_mode.h"

constexpr uint16_t kArticleRows = 400;       // rows of the ArticleBuffer
constexpr uint16_t kArticleRowLimit = 395;   // no piece is fed once RowCount reaches this
constexpr int kArticleBufferBytes = kArticleRows * platform::kTextRowBytes;

void ArticleSink(const uint8_t* data, uint16_t count);
