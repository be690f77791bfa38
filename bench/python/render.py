"""render_vtx4 from Python for a 20-message conversation, beside the core's own render_vtx4 of
the same conversation (measured by build/bench/bench_capi_render, which builds it as C records).

Run with the module importable and the benchmarks built (cmake -DVT_BENCH=ON), e.g.
`build/venv/bin/python bench/python/render.py [path/to/bench_capi_render]`.
Goal: at most 1.3 times the core's render time.
"""

import json
import pathlib
import subprocess
import sys
import time

from varrow_tarvo import render_vtx4

ROUNDS = 7
CALLS = 300
DEFAULT_CORE_BENCH = pathlib.Path(__file__).resolve().parents[2] / "build" / "bench" / "bench_capi_render"


def conversation():
    """The conversation of bench/capi_render.cpp: a system message, four rounds of question, tool
    call, tool result and cited answer, then a fifth question with its call and result."""
    messages = [{"role": "system", "content": [{"type": "text", "text": "You help sailors plan the day."}]}]
    for round_ in range(5):
        port, call_id = f"Port {round_}", f"call_{round_}"
        messages.append({"role": "user", "content": [{"type": "text", "text": f"When is high tide at {port} tomorrow?"}]})
        messages.append(
            {
                "role": "chatbot",
                "content": [{"type": "thinking", "thinking": f"I will look up the tide table of {port}."}],
                "tool_calls": [{"id": call_id, "name": "tides", "parameters": f'{{"port": "{port}", "days": 1}}'}],
            }
        )
        messages.append(
            {
                "role": "tool",
                "tool_call_id": call_id,
                "content": [
                    {
                        "type": "document",
                        "document": {"port": port, "high": f"06:4{round_}", "low": f"12:5{round_}", "coefficient": 87},
                    }
                ],
            }
        )
        if round_ == 4:
            break
        messages.append(
            {
                "role": "chatbot",
                "content": [{"type": "text", "text": f"High tide at {port} is at 06:4{round_} tomorrow."}],
                "citations": [
                    {
                        "start_index": 0,
                        "end_index": 9,
                        "text": "High tide",
                        "is_thinking": False,
                        "sources": [{"tool_call_index": round_ + 2, "tool_result_indices": [0]}],
                    }
                ],
            }
        )
    return {
        "messages": messages,
        "dev_instruction": "Answer briefly and cite the tables.",
        "documents": [
            {"title": "Harbour rules", "text": "Moor only at the outer pontoon."},
            {"title": "Weather", "text": "Wind west 4 to 5, sea moderate."},
        ],
        "available_tools": [
            {
                "name": "tides",
                "description": "Tide table of a port",
                "parameters": {
                    "type": "object",
                    "properties": {"port": {"type": "string"}, "days": {"type": "integer"}},
                    "required": ["port"],
                },
            },
            {
                "name": "weather",
                "description": "Marine forecast for an area",
                "parameters": {"type": "object", "properties": {"area": {"type": "string"}}},
            },
        ],
    }


def best_us_per_render(config):
    best = float("inf")
    for _ in range(ROUNDS):
        start = time.perf_counter_ns()
        for _ in range(CALLS):
            render_vtx4(config)
        best = min(best, (time.perf_counter_ns() - start) / CALLS / 1000)
    return best


def core_render(bench):
    """The core's time per render in microseconds and its prompt size, or None."""
    if not bench.exists():
        return None
    output = subprocess.run(
        [str(bench), "--benchmark_filter=BM_CoreRenderVtx4$", "--benchmark_format=json", "--benchmark_repetitions=5"],
        capture_output=True,
        text=True,
        check=True,
    ).stdout
    runs = [run for run in json.loads(output)["benchmarks"] if run.get("run_type") == "iteration"]
    return min(run["real_time"] for run in runs), int(runs[0]["prompt_bytes"])


def main():
    config = conversation()
    prompt = render_vtx4(config)
    python_us = best_us_per_render(config)
    print(f"conversation: {len(config['messages'])} messages, prompt of {len(prompt.encode())} bytes")
    print(f"render_vtx4 from Python: {python_us:8.1f} us/render")
    core = core_render(pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT_CORE_BENCH)
    if core is None:
        print("core figure: bench_capi_render not found (build with -DVT_BENCH=ON)")
        return
    core_us, core_bytes = core
    if core_bytes != len(prompt.encode()):
        print(f"core rendered {core_bytes} bytes: not the same prompt, no comparison")
        return
    print(f"core render_vtx4:        {core_us:8.1f} us/render")
    print(f"ratio to the core:       {python_us / core_us:8.2f}x")
    print(f"goal met: {python_us <= 1.3 * core_us}")


if __name__ == "__main__":
    main()
