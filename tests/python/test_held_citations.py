# Text the model wrote inside a held citation reaches the caller whole, however it was cut.
import pytest

from varrow_tarvo import PyFilter, PyFilterOptions


def held_citation_filter():
    return PyFilter(PyFilterOptions().vtx3().stream_non_grounded_answer())


def streamed_content(tokens):
    parser = held_citation_filter()
    results = [parser.write_decoded(token) for token in tokens] + [parser.flush_partials()]
    return "".join(result.content or "" for result in results)


@pytest.mark.parametrize(
    "tokens",
    [
        ["a ", "<zq>b", "<|END_RESPONSE|>"],
        ["a <zq>b<|END_RESPONSE|>"],
        ["a ", "<zq>b"],
    ],
)
def test_open_citation_is_released_at_the_end_of_its_segment(tokens):
    assert streamed_content(tokens) == "a b"
    assert held_citation_filter().process_full(tokens).content == "a b"
    assert held_citation_filter().process_full_text("".join(tokens)).content == "a b"
