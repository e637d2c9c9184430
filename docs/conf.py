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


def literal_docstring(app, what, name, obj, options, lines):
    """Each docstring as help() prints it: the module's docstrings are plain text (aligned
    tables of options, |λ|), not reStructuredText."""
    if any(line.strip() for line in lines):
        lines[:] = ["::", ""] + ["   " + line for line in lines] + [""]


def setup(app):
    app.connect("autodoc-process-docstring", literal_docstring)
