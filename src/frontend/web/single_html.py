#!/usr/bin/env python3
"""Makes velmora.html from the web edition's site folder: the page with its
style, scripts, program and content pack inlined, so that the one file runs
when opened from disk.

usage: single_html.py SITE_DIR OUT.html
"""
import base64
import pathlib
import sys


def inline_script(text):
    # A script element ends at the first "</script", whatever the JavaScript
    # around it means; "<!--" would change how the browser looks for that end.
    if "<!--" in text:
        sys.exit("single_html.py: a script holds '<!--' and cannot be inlined as it is")
    return "<script>\n" + text.replace("</script", "<\\/script") + "\n</script>"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    site = pathlib.Path(sys.argv[1])
    page = (site / "index.html").read_text(encoding="utf-8")

    def b64(name):
        return base64.b64encode((site / name).read_bytes()).decode("ascii")

    start = ('Velmora.run(Velmora.fromBase64("%s"),\n'
             '            Velmora.fromBase64("%s"),\n'
             '            Velmora.fromBase64("%s"));' % (b64("velmora.wasm"), b64("velmora.vlm"),
                                                     b64("velmora-sound.wasm")))
    swaps = [
        ('<link rel="stylesheet" href="page.css">',
         "<style>\n" + (site / "page.css").read_text(encoding="utf-8") + "</style>"),
        ('<script src="audio.js"></script>', inline_script((site / "audio.js").read_text(encoding="utf-8"))),
        ('<script src="page.js"></script>', inline_script((site / "page.js").read_text(encoding="utf-8"))),
        ("<script>\n  Velmora.load();\n</script>",
         "<script>\n" + start + "\n</script>\n" +
         inline_script((site / "velmora.js").read_text(encoding="utf-8"))),
    ]
    for old, new in swaps:
        if page.count(old) != 1:
            sys.exit("single_html.py: index.html no longer holds %r once" % old)
        page = page.replace(old, new)
    pathlib.Path(sys.argv[2]).write_text(page, encoding="utf-8")


if __name__ == "__main__":
    main()
