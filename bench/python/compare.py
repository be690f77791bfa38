"""Side by side with the template engines and parsing floors that a Python host would otherwise use.

- render_vtx4 with a caller-supplied Jinja template (the text of "vtx4-v1") against Jinja2 and
  minijinja rendering the same text with the same context, compiling every time and cached;
- render_vtx3 on the Liquid path (its built-in template) against python-liquid rendering the same
  .liquid text with the same data, compiling every time and cached;
- PyFilter.vtx4().write_decoded per token against str.encode on the same tokens of a citation-heavy
  format-4 stream.

The peers are benchmark-only packages, never dependencies of the library. Run from the repository
root with an interpreter that has the module and the peers, e.g. the reference venv:
    /tmp/refvenv/bin/python -m pip install .   # into a copy of that venv, or see bench/README.md
    python bench/python/compare.py
Goals: faster than minijinja compiling every time and at least 10 times faster than Jinja2
compiling every time; at least 10 times faster than python-liquid; write_decoded at most 4 times
the floor.
"""

import json
import pathlib
import sys
import time

import varrow_tarvo
from write_decoded import format4_generation, tokenize

TEMPLATES = pathlib.Path(__file__).resolve().parents[2] / "src" / "templating" / "templates"
ROUNDS = 5

TOOLS = [
    {"name": "internet_search", "description": "Returns a list of relevant document snippets for a textual query.",
     "parameters": {"type": "object", "properties": {"query": {"type": "string", "description": "Query to search the internet with"}}, "required": ["query"]}},
    {"name": "calculator", "description": "Evaluates an arithmetic expression.",
     "parameters": {"type": "object", "properties": {"expression": {"type": "string"}}, "required": ["expression"]}},
]
DOCUMENTS = [
    {"title": "Tides", "text": "Tides are the rise and fall of sea levels caused by the Moon and the Sun."},
    {"title": "Moon", "text": "The Moon is Earth's only natural satellite, about 384,400 km away."},
]
TURNS = [
    ("user", "Why are there two tides a day?"),
    ("chatbot", "Because the Earth turns under two bulges of water, one facing the Moon and one opposite it."),
    ("user", "And what does the Sun add?"),
    ("chatbot", "The Sun's pull adds to or works against the Moon's, giving spring and neap tides."),
    ("user", "How far away is the Moon?"),
    ("chatbot", "About 384,400 kilometres on average."),
    ("user", "Summarise all of that in one sentence, please."),
]


def config():
    messages = [{"role": "system", "content": [{"type": "text", "text": "You are a helpful assistant."}]}]
    messages += [{"role": role, "content": [{"type": "text", "text": text}]} for role, text in TURNS]
    return {"messages": messages, "available_tools": TOOLS, "documents": DOCUMENTS,
            "dev_instruction": "Answer briefly and cite your sources."}


def best_us(run, count):
    best = float("inf")
    for _ in range(ROUNDS):
        start = time.perf_counter()
        for _ in range(count):
            run()
        best = min(best, (time.perf_counter() - start) / count)
    return best * 1e6


def spaced(value):
    return json.dumps(value, ensure_ascii=False, separators=(", ", ": "))


def liquid_data(options):
    """The Liquid-path context of a format-3 render of a text-only conversation."""
    messages = [{"role": m["role"].upper(), "tool_calls": [],
                 "content": [{"type": "text", "data": m["content"][0]["text"]}], "tool_results": []}
                for m in options["messages"]]
    tools = [{"name": t["name"], "definition": {"description": t["description"], "json_schema": spaced(t["parameters"])}}
             for t in options["available_tools"]]
    return {"preamble": options["dev_instruction"], "messages": messages,
            "documents": [spaced(d) for d in options["documents"]], "available_tools": tools,
            "citation_mode": "ON", "safety_mode": None, "skip_preamble": False, "skip_thinking": False,
            "response_prefix": "", "json_schema": None, "json_mode": False}


JINJA_KEYS = ["developer_instruction", "platform_instruction_override", "messages", "documents",
              "available_tools", "grounding", "response_prefix", "json_schema", "json_mode",
              "add_generation_prompt", "bos_token", "regen_tool_call_ids", "convert_first_system_msg",
              "tools", "developer_preamble", "enable_citations"]


def jinja_context(options):
    """The Jinja context of a format-4 render, read back from the library itself through tojson."""
    dump = "\x1f".join("{{ %s | tojson }}" % key for key in JINJA_KEYS)
    text = varrow_tarvo.render_vtx4(dict(options, template_jinja=dump, use_jinja=True))
    return dict(zip(JINJA_KEYS, (json.loads(part) for part in text.split("\x1f"))))


def compare(name, ours_us, peers):
    print(f"{name}: ours {ours_us:9.1f} us")
    for peer, peer_us, same in peers:
        print(f"  {peer:34s} {peer_us:9.1f} us  ratio {peer_us / ours_us:6.2f}x  same output: {same}")


def jinja_section(options):
    import jinja2
    import minijinja

    source = (TEMPLATES / "vtx4-v1.jinja").read_text()
    request = dict(options, template_jinja=source, use_jinja=True)
    try:
        ours = varrow_tarvo.render_vtx4(request)
    except ValueError as error:
        print(f"render_vtx4 with the vtx4-v1 text: skipped, the library cannot render it yet: {error}")
        return
    context = jinja_context(options)

    def raise_exception(message):
        raise ValueError(message)

    # The peers' own tojson filters sort keys or drop the spaces; the prompt format's tojson is
    # compact JSON with a space after each comma and colon, so both peers get that one.
    def tojson(value, indent=None):
        return spaced(value)

    jinja2_env = jinja2.Environment(trim_blocks=True, lstrip_blocks=True)
    jinja2_env.globals["raise_exception"] = raise_exception
    jinja2_env.filters["tojson"] = tojson
    jinja2_cached = jinja2_env.from_string(source)
    mini = minijinja.Environment(templates={"t": source})
    mini.trim_blocks = True
    mini.lstrip_blocks = True
    mini.add_function("raise_exception", raise_exception)
    mini.add_filter("tojson", tojson)

    peers = []
    for label, render in [
        ("Jinja2, compiling every time", lambda: jinja2_env.from_string(source).render(**context)),
        ("Jinja2, cached", lambda: jinja2_cached.render(**context)),
        ("minijinja, compiling every time", lambda: mini.render_str(source, **context)),
        ("minijinja, cached", lambda: mini.render_template("t", **context)),
    ]:
        try:
            same = render() == ours
            peers.append((label, best_us(render, 50), same))
        except Exception as error:  # a peer that cannot run the text is reported, not fatal
            print(f"  {label}: cannot render the text: {type(error).__name__}: {error}")
    compare("render_vtx4, caller-supplied vtx4-v1 text", best_us(lambda: varrow_tarvo.render_vtx4(request), 50), peers)


def liquid_section(options):
    import liquid

    source = (TEMPLATES / "vtx3.liquid").read_text()
    ours = varrow_tarvo.render_vtx3(options)
    data = liquid_data(options)
    env = liquid.Environment()
    cached = env.from_string(source)
    peers = []
    for label, render in [
        ("python-liquid, compiling every time", lambda: env.from_string(source).render(**data)),
        ("python-liquid, cached", lambda: cached.render(**data)),
    ]:
        peers.append((label, best_us(render, 50), render() == ours))
    compare("render_vtx3, Liquid path (built-in vtx3.liquid)", best_us(lambda: varrow_tarvo.render_vtx3(options), 50), peers)


def stream_section():
    tokens = tokenize(format4_generation())

    def stream():
        write = varrow_tarvo.PyFilter.vtx4().write_decoded
        for token in tokens:
            write(token)

    def floor():
        for token in tokens:
            token.encode()

    ours = best_us(stream, 1) * 1000 / len(tokens)
    base = best_us(floor, 1) * 1000 / len(tokens)
    print(f"write_decoded, citation-heavy format-4 stream ({len(tokens)} tokens): ours {ours:6.1f} ns/token")
    print(f"  {'str.encode on the same tokens':34s} {base:9.1f} ns/token  ours / floor {ours / base:6.2f}x")


def main():
    options = config()
    print(f"python {sys.version.split()[0]}")
    jinja_section(options)
    liquid_section(options)
    stream_section()


if __name__ == "__main__":
    main()
