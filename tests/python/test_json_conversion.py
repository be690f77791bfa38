import collections
import collections.abc
import math

import pytest

from varrow_tarvo import PyFilter, PyFilterOptions, render_vtx3

CITING = "<|START_TEXT|><zq>x</zq: 0:[0,1,2]><|END_TEXT|>"


def resolved_ids(documents=None, messages=None):
    options = PyFilterOptions().vtx4().with_message_history(messages=messages, documents=documents)
    return PyFilter(options).process_full_text(CITING).citations[0].sources[0].document_ids


class Documents(collections.abc.Sequence):
    def __init__(self, *items):
        self.items = items

    def __len__(self):
        return len(self.items)

    def __getitem__(self, index):
        return self.items[index]


class Document(collections.abc.Mapping):
    def __init__(self, **members):
        self.members = members

    def __len__(self):
        return len(self.members)

    def __iter__(self):
        return iter(self.members)

    def __getitem__(self, key):
        return self.members[key]


class Failing(collections.abc.Sequence):
    def __len__(self):
        return 1

    def __getitem__(self, index):
        raise LookupError("no items today")


@pytest.mark.parametrize(
    "documents, ids",
    [
        (None, []),
        ([], []),
        ([{"id": "a"}, {"id": "b"}], ["a", "b", ""]),
        (({"id": "a"},), ["a", "", ""]),
        (Documents(Document(id="m"), {"id": 7}), ["m", "", ""]),
        (collections.UserList([collections.OrderedDict(id="o")]), ["o", "", ""]),
        (
            [{"id": "n", "big": 2**64 - 1, "low": -(2**63), "nan": math.nan, "inf": -math.inf, "t": True}],
            ["n", "", ""],
        ),
        ([{"id": "s", "tags": {"x"}, "frozen": frozenset(), "nested": [[None, 1.5, ("a",)]]}], ["s", "", ""]),
    ],
)
def test_accepted_shapes_resolve_document_ids(documents, ids):
    assert resolved_ids(documents) == ids


@pytest.mark.parametrize(
    "text", ["", "plain", "caf\u00e9 \u00ff", "\u07ff\u0800\uffff", "\U0001f30a and \U0010ffff", "nul \x00 inside"]
)
def test_texts_of_every_storage_width_arrive_unchanged(text):
    assert resolved_ids([{"id": text, text: "key"}]) == [text, "", ""]


@pytest.mark.parametrize(
    "value, message",
    [
        (b"x", "invalid type: byte array, expected any valid JSON value"),
        ([{1: "x"}], "dict keys must have type str"),
        ([Document(**{"a": 1}), {None: 1}], "dict keys must have type str"),
        ([2**64], "JSON number out of range"),
        ([-(2**63) - 1], "JSON number out of range"),
        ([2**127], "JSON number out of range"),
        ([2**200], "int too big to convert"),
        ([bytearray(b"x")], "expected 'str', got 'bytearray'"),
        ([object()], "unsupported type object"),
        ([[1j]], "unsupported type complex"),
        ([Failing()], "no items today"),
        (["\ud800"], "'utf-8' codec can't encode character '\\ud800' in position 0: surrogates not allowed"),
    ],
)
@pytest.mark.parametrize("parameter", ["messages", "documents"])
def test_conversion_failures(parameter, value, message):
    with pytest.raises(ValueError) as raised:
        PyFilterOptions().with_message_history(**{parameter: value})
    assert str(raised.value) == f"Invalid {parameter}: {message}"


def test_deep_nesting_fails_without_crashing():
    value = []
    for _ in range(100_000):
        value = [value]
    with pytest.raises(ValueError, match="^Invalid documents: maximum recursion depth exceeded"):
        PyFilterOptions().with_message_history(documents=value)


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"messages": 5}, "Invalid messages: invalid type: integer `5`, expected a sequence"),
        ({"messages": [{}]}, "Invalid messages: [0]: missing field `role`"),
        ({"messages": [{"role": "user"}, {"role": "robot"}]}, "Invalid messages: [1].role: "),
        ({"messages": [{}], "documents": [1]}, "Invalid messages: [0]"),
        ({"documents": [1]}, "Invalid documents: [0]"),
        ({"documents": {"id": "a"}}, "Invalid documents: "),
    ],
)
def test_reading_failures_show_the_path(kwargs, message):
    with pytest.raises(ValueError) as raised:
        PyFilterOptions().with_message_history(**kwargs)
    assert str(raised.value).startswith(message)


def test_history_resolves_tool_results():
    messages = [
        {"role": "user", "content": [{"type": "text", "text": "Weather?"}]},
        {"role": "chatbot", "tool_calls": [{"id": "c1", "name": "search", "parameters": "{}"}]},
        {
            "role": "tool",
            "tool_call_id": "c1",
            "content": [{"type": "document", "document": {"id": "w1"}}, {"type": "document", "document": {"id": "w2"}}],
        },
    ]
    assert resolved_ids(messages=messages) == ["w1", "w2", ""]
    assert resolved_ids(messages=messages, documents=[{"id": "d"}]) == ["d", "", ""]


class Interrupt(BaseException):
    pass


def raising(error):
    def fail(*args):
        raise error

    return fail


def value_failing_in(place, error):
    """A caller value whose conversion runs `place`, which raises `error`."""
    if place == "__len__":
        return type("Items", (collections.abc.Sequence,), {"__len__": raising(error), "__getitem__": raising(error)})()
    if place == "__iter__":
        return type("Tags", (set,), {"__iter__": raising(error)})({"x"})
    if place == "keys":
        return type("Members", (Document,), {"keys": raising(error)})()
    if place == "__str__":
        printed = type("Unprintable", (Exception,), {"__str__": raising(error)})
        return type("Items", (Failing,), {"__getitem__": raising(printed)})()
    if place == "bit_length":
        return type("Wide", (int,), {"bit_length": raising(error)})(2**70)
    raise AssertionError(place)


CONVERTING_ENTRIES = {
    "config": lambda value: render_vtx3({"messages": [value]}),
    "messages": lambda value: PyFilterOptions().with_message_history(messages=[value]),
    "documents": lambda value: PyFilterOptions().with_message_history(documents=[value]),
}
PLACES = ["__len__", "__iter__", "keys", "__str__", "bit_length"]


@pytest.mark.parametrize("error", [KeyboardInterrupt, SystemExit, GeneratorExit, MemoryError, Interrupt])
@pytest.mark.parametrize("place", PLACES)
@pytest.mark.parametrize("entry", CONVERTING_ENTRIES)
def test_interrupts_exits_and_memory_errors_pass_through_conversion(entry, place, error):
    with pytest.raises(BaseException) as raised:
        CONVERTING_ENTRIES[entry](value_failing_in(place, error))
    assert type(raised.value) is error


@pytest.mark.parametrize(
    "place, message",
    [
        ("__len__", "no length"),
        ("__iter__", "no length"),
        ("keys", "no length"),
        ("__str__", "unprintable Unprintable"),
        ("bit_length", "no length"),
    ],
)
@pytest.mark.parametrize("entry", CONVERTING_ENTRIES)
def test_other_failures_of_caller_code_keep_the_invalid_text(entry, place, message):
    with pytest.raises(ValueError) as raised:
        CONVERTING_ENTRIES[entry](value_failing_in(place, LookupError("no length")))
    assert str(raised.value) == f"Invalid {entry}: {message}"
