"""Whatever Python values arrive, the module answers with a result or a documented exception."""

from hypothesis import given, settings, strategies as st

from varrow_tarvo import PyFilter, PyFilterOptions

texts = st.text()
tokens = st.sampled_from(
    ["<|START_TEXT|>", "<|END_TEXT|>", "<|START_THINKING|>", "<|END_THINKING|>", "<|START_ACTION|>",
     "<|END_ACTION|>", "<zq>", "</zq: 0:[1]>", "<zarn:tool_calls>", '{"tool_call_id": "0"', "\n"]
)
pieces = st.one_of(texts, tokens)

json_like = st.recursive(
    st.none() | st.booleans() | st.integers() | st.floats() | st.text() | st.binary(),
    lambda children: st.lists(children, max_size=4)
    | st.dictionaries(st.one_of(st.text(), st.integers()), children, max_size=4),
    max_leaves=20,
)

messages_like = st.lists(
    st.fixed_dictionaries(
        {"role": st.sampled_from(["user", "CHATBOT", "tool", "system", "robot"])},
        optional={
            "content": st.lists(
                st.fixed_dictionaries(
                    {"type": st.sampled_from(["text", "document", "image", "thinking", "x"])},
                    optional={"text": json_like, "document": json_like, "thinking": st.text()},
                ),
                max_size=3,
            ),
            "tool_calls": st.lists(
                st.fixed_dictionaries({"id": st.text(), "name": st.text(), "parameters": json_like}),
                max_size=2,
            ),
            "tool_call_id": json_like,
        },
    ),
    max_size=4,
)

FACTORIES = [PyFilter.vtx3, PyFilter.vtx4, PyFilter.vtx5]


@settings(max_examples=150, deadline=None)
@given(st.sampled_from(FACTORIES), st.lists(pieces, max_size=12))
def test_any_stream_of_texts_is_parsed(factory, stream):
    parser = factory()
    for piece in stream:
        try:
            parser.write_decoded(piece)
        except UnicodeEncodeError:
            pass
    parser.flush_partials()


@settings(max_examples=100, deadline=None)
@given(st.sampled_from(FACTORIES), st.lists(pieces, max_size=12))
def test_any_token_list_is_parsed_whole(factory, stream):
    try:
        factory().process_full(stream)
        factory().classify_content_chunks(stream)
        factory().process_full_text("".join(stream))
    except UnicodeEncodeError:
        pass


@settings(max_examples=200, deadline=None)
@given(st.one_of(json_like, messages_like), json_like)
def test_any_nested_value_is_read_or_refused(messages, documents):
    try:
        options = PyFilterOptions().vtx4().with_message_history(messages=messages, documents=documents)
    except ValueError as error:
        assert str(error).startswith(("Invalid messages: ", "Invalid documents: "))
    else:
        PyFilter(options).process_full_text("<|START_TEXT|><zq>a</zq: 0:[0]><|END_TEXT|>")
