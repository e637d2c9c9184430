# SPDX-License-Identifier: BSD-3-Clause
"""The Python reference page's docstrings (docs/conf.py, make docs): plain text read as the
reStructuredText Sphinx builds the page from, its paragraphs wrapping to the page, its tables
and examples kept line by line, and no markup of its own seen or misread."""
import functools
import importlib.util
import inspect
import io
import os

import pytest

import tavik
from tavik import plots
from conftest import ROOT

docutils_core = pytest.importorskip("docutils.core")
from docutils import nodes  # noqa: E402


@functools.lru_cache(maxsize=None)
def converter():
    os.environ.setdefault("TAVIK_ROOT", ROOT)
    found = importlib.util.spec_from_file_location("docs_conf", os.path.join(ROOT, "docs", "conf.py"))
    conf = importlib.util.module_from_spec(found)
    found.loader.exec_module(conf)
    return conf.text_docstring


def page(text):
    """The docstring as the page's document, and what the reader complained of."""
    lines = text.splitlines()
    converter()(None, "function", "f", None, {}, lines)
    complaints = io.StringIO()
    tree = docutils_core.publish_doctree("\n".join(lines), settings_overrides={
        "report_level": 2, "halt_level": 5, "warning_stream": complaints})
    return tree, complaints.getvalue()


def test_a_docstring_reads_as_it_is_written():
    tree, complaints = page(
        "The multipliers |λ| of S DP at x*, a_b and the gait's `from`:\n"
        "``steps`` of each walk.\n\n"
        "- 'walkers': Monte Carlo, sigma,\n"
        "  walkers (how many)\n"
        "- 'replay': one walker\n\n"
        "M: mass of each leg (kg)\n"
        "Mp: hip mass (kg)\n\n"
        "RelTol      relative tolerance [1e-11]\n"
        "MinAhead    heel strike needs the foot this far ahead (leg\n"
        "            lengths) [0.02]\n\n"
        "2. a line that is no list, ending::\n")
    assert complaints == ""
    paragraphs = [p.astext() for p in tree.findall(nodes.paragraph)]
    assert paragraphs[0].startswith("The multipliers |λ| of S DP at x*, a_b and the gait's from:")
    assert [lit.astext() for lit in tree.findall(nodes.literal)] == ["from", "steps"]
    assert len(list(tree.findall(nodes.list_item))) == 2
    assert [line.astext() for line in tree.findall(nodes.line)] == ["M: mass of each leg (kg)",
                                                                   "Mp: hip mass (kg)"]
    table, = tree.findall(nodes.literal_block)
    assert table.astext().splitlines()[1].startswith("MinAhead    heel strike")
    assert paragraphs[-1] == "2. a line that is no list, ending:"


def test_every_docstring_of_the_module_is_read_without_complaint():
    seen = set()
    for module in (tavik, plots):
        for name in dir(module):
            thing = getattr(module, name)
            text = inspect.getdoc(thing) if not name.startswith("_") else None
            if not text or getattr(thing, "__module__", "").split(".")[0] != "tavik" or \
                    text in seen:
                continue
            seen.add(text)
            tree, complaints = page(text)
            assert complaints == "", f"{name}: {complaints}"
            # the sentences are paragraphs, not one preformatted block
            assert list(tree.findall(nodes.paragraph)), name
    assert len(seen) > 40
