import threading

from varrow_tarvo import PyFilter

THREADS = 8
ROUNDS = 40
GENERATIONS = {
    "vtx4": [
        "<|START_THINKING|>", "Look ", "it ", "up", "<|END_THINKING|>", "<|START_ACTION|>",
        '[{"tool_call_id": "0", "tool_name": "search", ', '"parameters": {"query": "sky"}}]',
        "<|END_ACTION|>", "<|START_TEXT|>", "It ", "is ", "<zq>", "blue", "</zq: 0:[1,2]>", ".",
        "<|END_TEXT|>",
    ],
    "vtx5": [
        "<|START_THINKING|>", "plan", "<|END_THINKING|>", "<zarn:tool_calls>",
        '<zarn:tool_call id="0" name="search">', '<zarn:value name="q">', "sky &amp; sea",
        "</zarn:value>", "</zarn:tool_call>", "</zarn:tool_calls>", "<|START_TEXT|>", "done",
        "<|END_TEXT|>",
    ],
}


def outcome(preset, tokens):
    parser = getattr(PyFilter, preset)()
    results = [parser.write_decoded(token) for token in tokens] + [parser.flush_partials()]
    return [
        (
            r.content,
            r.reasoning,
            [(c.index, c.id, c.name, c.arguments) for c in r.tool_calls],
            [(c.start_index, c.end_index, c.text, [s.tool_result_indices for s in c.sources]) for c in r.citations],
        )
        for r in results
    ]


def test_separate_filters_on_eight_threads_agree_with_one_thread():
    start = threading.Barrier(THREADS)
    seen = [set() for _ in range(THREADS)]

    def work(number):
        preset = sorted(GENERATIONS)[number % len(GENERATIONS)]
        start.wait()
        for _ in range(ROUNDS):
            seen[number].add(repr(outcome(preset, GENERATIONS[preset])))

    threads = [threading.Thread(target=work, args=(n,)) for n in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for number, outcomes in enumerate(seen):
        preset = sorted(GENERATIONS)[number % len(GENERATIONS)]
        assert outcomes == {repr(outcome(preset, GENERATIONS[preset]))}
