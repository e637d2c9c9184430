# SPDX-License-Identifier: BSD-3-Clause
# The docs site (make docs): the README as its front page, the guides and references of docs/
# in Markdown (MyST), the Python reference from the module's docstrings (autodoc on
# build/python), the Octave/MATLAB reference from the functions' help (tools/help_reference.m).
# tools/make-docs.sh copies the pages into build/docs/src and builds from there.
import os
import re

project = "tavik"
version = release = re.search(
    r"^Version:\s*(\S+)",
    open(os.path.join(os.environ["TAVIK_ROOT"], "package", "DESCRIPTION")).read(), re.M).group(1)
extensions = ["myst_parser", "sphinx.ext.autodoc", "sphinx.ext.napoleon"]
source_suffix = {".md": "markdown", ".rst": "restructuredtext"}
root_doc = "index"
exclude_patterns = ["_build"]
# the pages link to each other's headings by their GitHub anchors (#the-walking-loop)
myst_heading_anchors = 4
myst_enable_extensions = ["dollarmath"]
html_theme = "alabaster"
html_title = "tavik " + version
# the help texts are up to 96 columns of monospace: wide enough for them at a smaller size
html_theme_options = {"page_width": "1240px", "sidebar_width": "260px", "code_font_size": "0.8em"}
html_sidebars = {"**": ["about.html", "navigation.html", "searchbox.html"]}
autodoc_member_order = "bysource"
# the code blocks are MATLAB-language, Python and shell; an unknown lexer is plain text
highlight_language = "none"
suppress_warnings = ["myst.header"]


# reStructuredText's inline markup, which the module's plain-text docstrings use as plain
# characters (x*, |λ|, a_b); ``code`` and `code` are the literals they are meant to be
_LITERAL = re.compile(r"``(.+?)``|`([^`]+)`")
_MARKUP = re.compile(r"([\\*|`]|_(?=\W|$))")
# a line that opens a list, a field, a doctest or a title where a paragraph should begin
_OPENER = re.compile(r"^([-+*•]\s|\d+[.)]\s|[a-zA-Z][.)]\s|\(\w+\)\s|:|>>>|#\.)")


def _plain(text):
    """A line of a paragraph with every character of inline markup escaped, its code literal
    (set apart by an escaped space where a word runs on into it)."""
    out, at = [], 0
    for m in _LITERAL.finditer(text):
        out.append(_MARKUP.sub(r"\\\1", text[at:m.start()]))
        before = "\\ " if m.start() > 0 and text[m.start() - 1].isalnum() else ""
        after = "\\ " if m.end() < len(text) and text[m.end()].isalnum() else ""
        out.append(before + "``" + (m.group(1) or m.group(2)) + "``" + after)
        at = m.end()
    out.append(_MARKUP.sub(r"\\\1", text[at:]))
    return "".join(out)


def _aligned(block):
    """A block laid out in columns or indented (a table of options, an example): kept as it
    is printed."""
    return any(line[:1].isspace() or re.search(r"\S {3,}\S", line) or
               re.fullmatch(r"([-=~^+*#])\1{2,}", line.strip()) for line in block)


def _bullets(block):
    """A list of "- " items, each continued on lines indented by two: a list on the page."""
    return block[0].startswith("- ") and all(
        (line.startswith("- ") or (line.startswith("  ") and not line[2:3].isspace())) and
        not re.search(r"\S {3,}\S", line) for line in block)


def _fields(block):
    """Lines of "name: what it is", one a line (a record's fields): kept one a line."""
    return len(block) > 1 and all(re.match(r"[A-Za-z][\w/]*: \S", line) for line in block)


def text_docstring(app, what, name, obj, options, lines):
    """Each docstring as paragraphs that wrap to the page, as help() prints them in words: the
    module's docstrings are plain text, not reStructuredText, so their markup characters are
    escaped; a block in columns or indented (the tables of options, examples) stays a block of
    its own lines."""
    blocks, block = [], []
    for line in lines + [""]:
        if line.strip():
            block.append(line.rstrip())
        elif block:
            blocks.append(block)
            block = []
    out = []
    for k, block in enumerate(blocks):
        # "...::" before an indented block opens it as the block of its own lines it is
        opens = block[-1].endswith("::") and k + 1 < len(blocks) and _aligned(blocks[k + 1])
        after = k > 0 and blocks[k - 1][-1].endswith("::") and _aligned(block)
        if after:
            out += ["   " + line for line in block] + [""]
        elif opens:
            out += [_plain(line) for line in block[:-1]] + [_plain(block[-1][:-2]) + "::", ""]
        elif _fields(block):
            out += ["| " + _plain(line) for line in block] + [""]
        elif _bullets(block):
            out += [line[:2] + _plain(line[2:]) for line in block] + [""]
        elif _aligned(block):
            # a heading line of its own before the columns ("The options, ...:") is a sentence
            head = [] if len(block) < 2 or _aligned(block[:1]) else [_plain(block[0])]
            if head and head[0].endswith(":") and _aligned(block[1:]):
                out += [head[0] + ":", ""] + ["   " + line for line in block[1:]] + [""]
            else:
                out += ["::", ""] + ["   " + line for line in block] + [""]
        else:
            if block[-1].endswith("::"):
                block = block[:-1] + [block[-1][:-1]]   # no block follows: one colon
            first = _plain(block[0])
            if _OPENER.match(block[0]):
                first = "\\" + first if not first.startswith("\\") else first
            out += [first] + [_plain(line) for line in block[1:]] + [""]
    lines[:] = out


def setup(app):
    app.connect("autodoc-process-docstring", text_docstring)
