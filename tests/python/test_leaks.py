import gc
import os

from varrow_tarvo import PyFilter

PAGE = os.sysconf("SC_PAGE_SIZE")
TOKENS = ["<|START_TEXT|>", "The ", "sky ", "is ", "<zq>", "blue", "</zq: 0:[1,2]>", " today", ". "]


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * PAGE


def feed(parser, calls):
    for i in range(calls):
        result = parser.write_decoded(TOKENS[1 + i % (len(TOKENS) - 1)])
        result.content, result.citations, result.tool_calls
        for citation in result.citations:
            citation.sources[0].tool_result_indices


def test_memory_stays_flat_over_many_calls():
    parser = PyFilter.vtx4()
    parser.write_decoded(TOKENS[0])
    feed(parser, 20_000)
    gc.collect()
    before = resident_bytes()
    feed(parser, 100_000)
    gc.collect()
    assert resident_bytes() - before < 1 << 20
