"""Renders the format-4 prompt of a conversation, then streams a canned model generation for it
through the parser, token by token, and prints the reasoning, content, tool calls and citations as
they arrive.

In the conversation an earlier turn already ran a web search whose results are two documents.
Giving the same messages to the parser lets it resolve the citation indices that the model writes
back to those documents' own identifiers.
"""

import re

from varrow_tarvo import PyFilter, PyFilterOptions, render_vtx4

MESSAGES = [
    {"role": "user", "content": [{"type": "text", "text": "Will it rain in Lyon tomorrow?"}]},
    {
        "role": "chatbot",
        "tool_calls": [{"id": "call_1", "name": "web_search", "parameters": '{"query": "Lyon forecast"}'}],
    },
    {
        "role": "tool",
        "tool_call_id": "call_1",
        "content": [
            {"type": "document", "document": {"id": "meteo-lyon-7d", "text": "Tomorrow: light rain, 14 C."}},
            {"type": "document", "document": {"id": "news-rhone-weather", "text": "Showers expected Thursday."}},
        ],
    },
]

TOOLS = [
    {
        "name": "web_search",
        "description": "Searches the web",
        "parameters": {"type": "object", "properties": {"query": {"type": "string"}}, "required": ["query"]},
    },
    {
        "name": "rain_radar",
        "description": "Rain radar for a city over the coming hours",
        "parameters": {"type": "object", "properties": {"city": {"type": "string"}, "hours": {"type": "integer"}}},
    },
]

GENERATION = (
    "The search found a forecast; I will check the radar as well, then answer."
    "<|END_THINKING|>"
    "<|START_ACTION|>[\n"
    '    {"tool_call_id": "1", "tool_name": "rain_radar", "parameters": {"city": "Lyon", "hours": 24}}\n'
    "]<|END_ACTION|>"
    "<|START_TEXT|>Yes: the forecast calls for <zq>light rain and 14 C</zq: 0:[0,1]> tomorrow."
    "<|END_TEXT|>"
)


def tokens(text):
    """Special tokens whole, then words, spaces and punctuation, as a tokenizer might split them."""
    return re.findall(r"<\|[A-Z_]+\|>|\w+|\s+|[^\w\s]", text)


def show(result):
    if result.reasoning:
        print(f"reasoning  {result.reasoning!r}")
    if result.content:
        print(f"content    {result.content!r}")
    for call in result.tool_calls:
        # While streaming, each result carries only this call's new pieces.
        pieces = {"id": call.id, "name": call.name, "arguments": call.arguments}
        shown = " ".join(f"{key}+={value!r}" for key, value in pieces.items() if value)
        print(f"tool call  #{call.index} {shown}")
    for citation in result.citations:
        for source in citation.sources:
            print(
                f"citation   {citation.text!r} [{citation.start_index}, {citation.end_index}) "
                f"tool call {source.tool_call_index} results {source.tool_result_indices} "
                f"documents {source.document_ids}"
            )


def main():
    prompt = render_vtx4({"messages": MESSAGES, "available_tools": TOOLS, "dev_instruction": "Answer briefly."})
    print(prompt)
    print()
    options = PyFilterOptions().vtx4().with_message_history(messages=MESSAGES)
    parser = PyFilter(options)
    for token in tokens(GENERATION):
        show(parser.write_decoded(token))
    show(parser.flush_partials())


if __name__ == "__main__":
    main()
