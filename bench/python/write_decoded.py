"""Per-token cost of PyFilter.vtx4().write_decoded from Python, beside the floor: `str.encode` of
each token, a method call into C that returns a new object, made in the same loop shape.

Run with the module importable, e.g. `build/venv/bin/python bench/python/write_decoded.py`.
Goal: at most 4 times the floor.

`write_decoded.py --count stream|floor PASSES` runs that loop PASSES times and prints the token
count; bench/instructions.py runs it under callgrind for exact instructions per token.
"""

import sys
import time

from varrow_tarvo import PyFilter

ROUNDS = 15


def repeat(piece, size):
    return piece * (size // len(piece) + 1)


def format4_generation():
    action = (
        '[\n    {"tool_call_id": "0", "tool_name": "web_search", "parameters": {"query": "tides and the moon"}},\n'
        '    {"tool_call_id": "1", "tool_name": "lookup", "parameters": {"id": 42, "deep": true}}\n]'
    )
    return (
        "<|START_THINKING|>"
        + repeat("The user asks about tides; <zq>the moon pulls the sea</zq: 0:[1,2],1:[0]> and the sun adds. ", 16 * 1024)
        + "<|END_THINKING|><|START_ACTION|>"
        + action
        + "<|END_ACTION|><|START_RESPONSE|>"
        + repeat("Tides follow <zq>the moon and the sun</zq: 0:[1,2],1:[0]>, twice a day. ", 32 * 1024)
        + "<|END_RESPONSE|>"
    )


def tokenize(text):
    """Pieces of 3, 4 and 5 characters in turn, as a tokenizer's decoded pieces might be."""
    tokens, at, size = [], 0, 3
    while at < len(text):
        tokens.append(text[at : at + size])
        at += size
        size = 3 if size == 5 else size + 1
    return tokens


def best_ns_per_token(runs, tokens):
    """The best time per token of each loop, the loops taking turns so that both see the same load."""
    best = [float("inf")] * len(runs)
    for _ in range(ROUNDS):
        for i, run in enumerate(runs):
            start = time.perf_counter_ns()
            run(tokens)
            best[i] = min(best[i], (time.perf_counter_ns() - start) / len(tokens))
    return best


def stream(tokens):
    write = PyFilter.vtx4().write_decoded
    for token in tokens:
        write(token)


def floor(tokens):
    for token in tokens:
        token.encode()


def check_stream(tokens):
    parser = PyFilter.vtx4()
    results = [parser.write_decoded(token) for token in tokens] + [parser.flush_partials()]
    return (
        sum(len(r.content or "") for r in results),
        sum(len(r.citations) for r in results),
        len({c.index for r in results for c in r.tool_calls}),
    )


def count(name, passes):
    tokens = tokenize(format4_generation())
    run = {"stream": stream, "floor": floor}[name]
    for _ in range(passes):
        run(tokens)
    print(len(tokens))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--count":
        count(sys.argv[2], int(sys.argv[3]))
        return
    tokens = tokenize(format4_generation())
    content, citations, tool_calls = check_stream(tokens)
    filter_ns, floor_ns = best_ns_per_token([stream, floor], tokens)
    print(f"stream: {len(tokens)} tokens, {content} content characters, {citations} citations, {tool_calls} tool calls")
    print(f"PyFilter.vtx4().write_decoded: {filter_ns:8.1f} ns/token")
    print(f"floor (str.encode per token):  {floor_ns:8.1f} ns/token")
    print(f"ratio to floor:                {filter_ns / floor_ns:8.2f}x")
    print(f"goal met: {filter_ns <= 4 * floor_ns}")


if __name__ == "__main__":
    main()
