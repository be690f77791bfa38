import sys

import pytest

import varrow_tarvo
from varrow_tarvo import FilterAggregatedResult, PyFilter, PyFilterOptions

ANSWER = "<|START_TEXT|>It is <zq>sunny</zq: 0:[0,1]> today.<|END_TEXT|>"


def summary(result):
    return (
        result.content,
        result.reasoning,
        [(c.index, c.id, c.name, c.arguments) for c in result.tool_calls],
        [(c.start_index, c.end_index, c.text, c.is_thinking, [(s.tool_call_index, s.tool_result_indices, s.document_ids) for s in c.sources]) for c in result.citations],
        [(q.index, q.text) for q in result.search_queries],
    )


def stream(parser, tokens):
    return [summary(parser.write_decoded(token)) for token in tokens] + [summary(parser.flush_partials())]


@pytest.mark.parametrize(
    "make, text",
    [
        (lambda: PyFilter(PyFilterOptions()), 'PyFilter("custom")'),
        (lambda: PyFilter(options=PyFilterOptions().vtx4()), 'PyFilter("custom")'),
        (lambda: PyFilter.vtx3(), 'PyFilter("vtx3")'),
        (lambda: PyFilter.vtx3(chunk_size=7), 'PyFilter("vtx3")'),
        (lambda: PyFilter.vtx4(), 'PyFilter("vtx4")'),
        (lambda: PyFilter.vtx5(None), 'PyFilter("vtx5")'),
        (lambda: PyFilter.vtx3().vtx5(), 'PyFilter("vtx5")'),
    ],
)
def test_repr_names_the_preset(make, text):
    assert repr(make()) == text


def test_absent_and_none_chunk_size_are_the_same():
    tokens = ["<|START_THINKING|>a", "b<|END_THINKING|>", ANSWER]
    expected = stream(PyFilter.vtx3(), tokens)
    assert stream(PyFilter.vtx3(None), tokens) == expected
    assert stream(PyFilter.vtx3(chunk_size=None), tokens) == expected
    assert stream(PyFilter(PyFilterOptions().vtx3()), tokens) == expected


def test_chunk_size_wins_over_the_preset():
    tokens = ["<|START_TEXT|>a", "b", "c", "d"]
    batched = stream(PyFilter.vtx4(chunk_size=2), tokens)
    assert batched == stream(PyFilter(PyFilterOptions().vtx4().with_chunk_size(2)), tokens)
    assert batched != stream(PyFilter.vtx4(), tokens)
    assert stream(PyFilter.vtx4(0), tokens) == stream(PyFilter.vtx4(), tokens)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: PyFilter(), TypeError, r"^PyFilter\(\) missing 1 required positional argument: 'options'"),
        (lambda: PyFilter(None), TypeError, "^argument 'options': "),
        (lambda: PyFilter(PyFilter.vtx3()), TypeError, "^argument 'options': "),
        (lambda: PyFilter(PyFilterOptions(), PyFilterOptions()), TypeError, r"^PyFilter\(\) takes"),
        (lambda: PyFilter.vtx3(-1), OverflowError, None),
        (lambda: PyFilter.vtx3("1"), TypeError, "^argument 'chunk_size': "),
        (lambda: PyFilter.vtx4(size=1), TypeError, r"^PyFilter\.vtx4\(\) got an unexpected keyword"),
        (lambda: PyFilter.vtx3().write_decoded(b"x"), TypeError, "^argument 'decoded_token': "),
        (lambda: PyFilter.vtx3().write_decoded("\udc80"), UnicodeEncodeError, None),
        (lambda: PyFilter.vtx3().write_decoded(), TypeError, r"^PyFilter\.write_decoded\(\) missing"),
        (lambda: PyFilter.vtx3().flush_partials(1), TypeError, r"^PyFilter\.flush_partials\(\) takes"),
        (lambda: PyFilter.vtx3().process_full("abc"), TypeError, "^argument 'token_strings': "),
        (lambda: PyFilter.vtx3().process_full(["a", None]), TypeError, "^argument 'token_strings': "),
        (lambda: PyFilter.vtx3().process_full_text(["a"]), TypeError, "^argument 'text': "),
        (lambda: PyFilter.vtx3().classify_content_chunks(3), TypeError, "^argument 'token_strings': "),
        (lambda: PyFilter.write_decoded(PyFilterOptions(), "x"), TypeError, None),
        (lambda: FilterAggregatedResult(), TypeError, None),
    ],
)
def test_refused_calls(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_accepted_token_lists():
    parser = PyFilter.vtx4()
    assert parser.classify_content_chunks([]) == []
    assert parser.process_full(("<|START_TEXT|>a", "b")).content == "ab"
    flags = PyFilter.vtx4().classify_content_chunks(["<|START_THINKING|>x", "<|START_TEXT|>", "y"])
    assert all(type(flag) is bool for flag in flags) and len(flags) == 3


def test_parser_is_independent_of_its_options_object():
    options = PyFilterOptions()
    parser = PyFilter(options)
    options.vtx4()  # builds a new object; the parser keeps its copy
    assert parser.write_decoded("<|START_TEXT|>x").content == "<|START_TEXT|>x"


def test_errors_leave_the_parser_state_alone():
    tokens = ["<|START_TEXT|>It is ", "<zq>sun", "ny</zq: 0:[0]>", " ok"]
    parser = PyFilter.vtx4()
    outcome = [summary(parser.write_decoded(tokens[0]))]
    with pytest.raises(TypeError):
        parser.write_decoded(1)
    with pytest.raises(TypeError):
        parser.process_full("text")
    outcome += [summary(parser.write_decoded(t)) for t in tokens[1:]]
    assert outcome == stream(PyFilter.vtx4(), tokens)[:-1]


class ReentrantTokens:
    """A sequence whose item access calls back into the parser that is reading it."""

    def __init__(self, parser, call):
        self.parser, self.call = parser, call

    def __len__(self):
        return 1

    def __getitem__(self, index):
        if index > 0:
            raise IndexError(index)
        self.call(self.parser)
        return "x"


@pytest.mark.parametrize(
    "method, reentry, message",
    [
        ("process_full", lambda p: p.flush_partials(), "Already borrowed"),
        ("classify_content_chunks", lambda p: p.write_decoded("y"), "Already borrowed"),
        ("process_full", repr, "Already mutably borrowed"),
    ],
)
def test_reentrant_calls_are_refused(method, reentry, message):
    parser = PyFilter.vtx4()
    with pytest.raises(RuntimeError, match=f"^{message}$"):
        getattr(parser, method)(ReentrantTokens(parser, reentry))
    # The refused call released its access.
    assert parser.write_decoded("<|START_TEXT|>ok").content == "ok"
    assert repr(parser) == 'PyFilter("vtx4")'


def test_result_objects_are_fresh_on_every_read():
    result = PyFilter.vtx4().process_full_text(ANSWER)
    assert type(result).__name__ == "FilterAggregatedResult"
    assert result.tool_calls is not result.tool_calls
    assert result.citations is not result.citations
    assert result.citations[0] is not result.citations[0]
    first = result.citations
    first.append("x")
    first[0].sources.clear()
    assert len(result.citations) == 1
    citation = result.citations[0]
    sources = citation.sources
    sources[0].tool_result_indices.append(9)
    assert citation.sources[0].tool_result_indices == [0, 1]
    assert summary(result)[3] == [(6, 11, "sunny", False, [(0, [0, 1], [])])]


@pytest.mark.parametrize("attribute", ["content", "reasoning", "tool_calls", "citations", "search_queries"])
def test_result_attributes_are_read_only(attribute):
    result = PyFilter.vtx4().write_decoded("x")
    with pytest.raises(AttributeError):
        setattr(result, attribute, "y")
    with pytest.raises(AttributeError):
        result.other = 1


def test_inner_result_classes_are_closed():
    citation = PyFilter.vtx4().process_full_text(ANSWER).citations[0]
    for cls in (type(citation), type(citation.sources[0])):
        assert cls.__module__ == "varrow_tarvo"
        with pytest.raises(TypeError):
            cls()
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})
    assert not hasattr(varrow_tarvo, type(citation).__name__)


def test_returned_objects_are_owned_by_the_caller_alone():
    parser = PyFilter.vtx4()
    result = parser.write_decoded("<|START_TEXT|>abc")
    assert sys.getrefcount(result) == 2
    content = result.content
    assert sys.getrefcount(content) == 2
    citations = result.citations
    assert sys.getrefcount(citations) == 2
    flags = parser.classify_content_chunks(["a"])
    assert sys.getrefcount(flags) == 2
    options_type = type(PyFilterOptions())
    before = sys.getrefcount(options_type)
    made = [PyFilterOptions().vtx3() for _ in range(100)]
    assert sys.getrefcount(options_type) == before + 100
    del made
    assert sys.getrefcount(options_type) == before


CALL = '<|START_ACTION|>[{"tool_call_id": "0", "tool_name": "t", "parameters": {}}]<|END_ACTION|>'


def test_released_result_objects_come_back_empty_and_kept_ones_unchanged():
    # Result objects are recycled once released; a recycled one must hold nothing of its past,
    # and results still held must not change when later ones are made.
    parser = PyFilter.vtx4()
    tokens = ["<|START_TEXT|>", "It is ", "<zq>", "sunny", "</zq: 0:[0,1]>", " today."]
    kept = [parser.write_decoded(token) for token in tokens]
    expected = [summary(result) for result in kept]
    for _ in range(3):
        # More released than are kept for reuse, holding texts, citations and tool calls.
        released = [PyFilter.vtx4().process_full_text(CALL + ANSWER) for _ in range(40)]
        assert all(r.content and r.citations and r.tool_calls for r in released)
        del released
        empty = parser.write_decoded("")
        assert summary(empty) == (None, None, [], [], [])
        del empty
    assert [summary(result) for result in kept] == expected
