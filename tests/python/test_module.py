import subprocess
import sys
import textwrap

import pytest

import varrow_tarvo
from varrow_tarvo import PyFilter, PyFilterOptions

REGISTERED = [
    "PyFilterOptions",
    "PyFilter",
    "AccumulatedToolCall",
    "FilterAggregatedResult",
    "SearchQueryDelta",
    "render_vtx3",
    "render_vtx4",
    "render_vtx5",
    "parse_vision_generation",
]


def test_import_returns_the_one_module_object():
    first = varrow_tarvo
    del sys.modules["varrow_tarvo"]
    import varrow_tarvo as again

    assert again is first
    assert sys.modules["varrow_tarvo"] is first


def test_module_attributes_in_registration_order():
    assert varrow_tarvo.__all__ == REGISTERED
    assert varrow_tarvo.__doc__ == ""
    public = [name for name in vars(varrow_tarvo) if not name.startswith("__")]
    assert public == REGISTERED


@pytest.mark.parametrize("name", ["FilterCitation", "FilterToolParameter", "Source", "PanicException"])
def test_inner_classes_are_not_module_attributes(name):
    result = PyFilter.vtx4().process_full_text("<|START_TEXT|><zq>a</zq: 0:[1]><|END_TEXT|>")
    assert result.citations and result.citations[0].sources
    assert not hasattr(varrow_tarvo, name)


def test_second_interpreter_is_refused():
    script = textwrap.dedent(
        """
        import _xxsubinterpreters as interpreters
        import varrow_tarvo
        interpreter = interpreters.create(isolated=False)
        try:
            interpreters.run_string(interpreter, "import varrow_tarvo")
        except interpreters.RunFailedError as error:
            print(error)
        """
    )
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True)
    assert "ImportError" in result.stdout
    assert "sub-interpreters" in result.stdout


@pytest.mark.parametrize(
    "callable_, signature",
    [
        (PyFilterOptions, "()"),
        (PyFilterOptions.vtx3, "($self)"),
        (PyFilterOptions.with_chunk_size, "($self, size)"),
        (PyFilterOptions.with_message_history, "($self, messages=None, documents=None)"),
        (PyFilter, "(options)"),
        (PyFilter.vtx4, "(chunk_size=None)"),
        (PyFilter.write_decoded, "($self, decoded_token)"),
        (PyFilter.classify_content_chunks, "($self, token_strings)"),
        (varrow_tarvo.parse_vision_generation, "(text)"),
    ],
)
def test_text_signatures(callable_, signature):
    assert callable_.__text_signature__ == signature


def test_docstrings_follow_the_signature_line():
    assert PyFilterOptions.vtx5.__doc__ == "Configure for Pontis 5 format (zarn-tagged tool calls)."
    assert PyFilter.__doc__.startswith("Streaming filter for parsing Varrow model outputs.\n\n")
    assert varrow_tarvo.FilterAggregatedResult.content.__doc__ == "Non-reasoning text content, if any."


@pytest.mark.parametrize("cls", [PyFilterOptions, PyFilter, varrow_tarvo.FilterAggregatedResult])
def test_classes_are_closed(cls):
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    assert "__dict__" not in cls.__dict__
    assert "__weakref__" not in dir(cls)
