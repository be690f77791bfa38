import pytest

from varrow_tarvo import PyFilter, PyFilterOptions

STREAM = ["<|START_THINKING|>plan", "<|END_THINKING|>", "<|START_TEXT|>Hi ", "there", "<|END_TEXT|>"]


def outcome(options, tokens=STREAM):
    """Everything a filter made from `options` reports for `tokens`, comparable by value."""
    parser = PyFilter(options)
    results = [parser.write_decoded(token) for token in tokens] + [parser.flush_partials()]
    return [(r.content, r.reasoning, len(r.tool_calls), len(r.citations)) for r in results]


class FakeNumpyBool:
    """Stands in for numpy's boolean scalar, which is recognised by its type name."""

    def __init__(self, value):
        self.value = value

    def __bool__(self):
        return self.value


FakeNumpyBool.__module__ = "numpy"
FakeNumpyBool.__name__ = FakeNumpyBool.__qualname__ = "bool"


def test_repr_is_fixed():
    assert repr(PyFilterOptions()) == "PyFilterOptions(...)"
    assert repr(PyFilterOptions().vtx5().with_chunk_size(3)) == "PyFilterOptions(...)"


@pytest.mark.parametrize("args, kwargs", [((1,), {}), ((), {"x": 1})])
def test_constructor_takes_no_arguments(args, kwargs):
    with pytest.raises(TypeError, match=r"^PyFilterOptions\(\)"):
        PyFilterOptions(*args, **kwargs)


def test_steps_return_new_objects_and_leave_the_receiver_alone():
    base = PyFilterOptions()
    derived = base.vtx4()
    assert derived is not base
    assert outcome(base) == outcome(PyFilterOptions())
    assert outcome(derived) != outcome(base)


def test_instances_take_no_attributes():
    with pytest.raises(AttributeError):
        PyFilterOptions().anything = 1


@pytest.mark.parametrize(
    "step",
    [
        lambda o: o.with_chunk_size(0),
        lambda o: o.with_chunk_size(True),
        lambda o: o.with_chunk_size(2**64 - 1),
        lambda o: o.with_chunk_size(size=3),
        lambda o: o.with_inclusive_stops(("a", "b")),
        lambda o: o.with_exclusive_stops(range(0)),
        lambda o: o.zarn_nested_xml(False),
        lambda o: o.zarn_decode_xml_text(enabled=True),
        lambda o: o.zarn_nested_xml(FakeNumpyBool(True)),
        lambda o: o.remove_token("missing"),
        lambda o: o.no_tools(),
        lambda o: o.with_message_history(),
        lambda o: o.with_message_history(None, None),
    ],
)
def test_accepted_arguments(step):
    assert isinstance(step(PyFilterOptions()), PyFilterOptions)


@pytest.mark.parametrize(
    "step, error, message",
    [
        (lambda o: o.with_chunk_size(-1), OverflowError, None),
        (lambda o: o.with_chunk_size(2**64), OverflowError, None),
        (lambda o: o.with_chunk_size(1.5), TypeError, "argument 'size': "),
        (lambda o: o.with_chunk_size("1"), TypeError, "argument 'size': "),
        (lambda o: o.with_chunk_size(), TypeError, r"PyFilterOptions\.with_chunk_size\(\) missing"),
        (lambda o: o.with_chunk_size(1, 2), TypeError, r"PyFilterOptions\.with_chunk_size\(\) takes"),
        (lambda o: o.with_chunk_size(1, size=1), TypeError, r"PyFilterOptions\.with_chunk_size\(\) got multiple values for argument 'size'"),
        (lambda o: o.with_chunk_size(length=1), TypeError, r"PyFilterOptions\.with_chunk_size\(\) got an unexpected keyword argument 'length'"),
        (lambda o: o.with_inclusive_stops("ab"), TypeError, "argument 'stops': "),
        (lambda o: o.with_exclusive_stops(["a", 1]), TypeError, "argument 'stops': "),
        (lambda o: o.with_inclusive_stops(5), TypeError, "argument 'stops': "),
        (lambda o: o.with_inclusive_stops({"a": 1}), TypeError, "argument 'stops': "),
        (lambda o: o.zarn_nested_xml(1), TypeError, "argument 'enabled': "),
        (lambda o: o.zarn_decode_xml_text(None), TypeError, "argument 'enabled': "),
        (lambda o: o.remove_token(b"x"), TypeError, "argument 'token': "),
        (lambda o: o.remove_token("\ud800"), UnicodeEncodeError, None),
        (lambda o: o.vtx3(1), TypeError, None),
        (lambda o: PyFilterOptions.vtx3(PyFilter.vtx3()), TypeError, None),
    ],
)
def test_refused_arguments(step, error, message):
    with pytest.raises(error) as raised:
        step(PyFilterOptions())
    if message is not None:
        assert raised.match("^" + message)
    if error is not TypeError:
        assert "argument" not in str(raised.value)


def test_argument_type_errors_chain_their_cause():
    with pytest.raises(TypeError) as raised:
        PyFilterOptions().with_chunk_size(1.5)
    assert isinstance(raised.value.__cause__, TypeError)
    assert str(raised.value) == f"argument 'size': {raised.value.__cause__}"


def test_stops_are_replaced_not_extended():
    replaced = PyFilterOptions().with_inclusive_stops(["x"]).with_inclusive_stops([])
    assert outcome(replaced, ["axb"]) == outcome(PyFilterOptions(), ["axb"])
    stopped = PyFilterOptions().with_exclusive_stops(["x"])
    assert outcome(stopped, ["axb"])[0][0] == "a"


def test_token_steps_change_nothing_when_the_token_is_absent():
    vtx4 = PyFilterOptions().vtx4()
    assert outcome(vtx4.remove_token("missing")) == outcome(vtx4)
    assert outcome(PyFilterOptions().no_tools()) == outcome(PyFilterOptions())
    assert outcome(vtx4.remove_token("<|START_TEXT|>")) != outcome(vtx4)


def test_numpy_bool_is_read_by_its_truth():
    options = PyFilterOptions().vtx5()
    assert outcome(options.zarn_nested_xml(FakeNumpyBool(False))) == outcome(
        options.zarn_nested_xml(False)
    )



def raising(error):
    def fail(*args):
        raise error

    return fail


def numpy_lookalike_whose_module_raises(error):
    """A type named like numpy's boolean scalar whose module cannot be read."""
    meta = type("Meta", (type,), {"__module__": property(raising(error))})
    return meta("bool", (), {})()


ARGUMENT_CONVERSIONS = {
    "numpy look-up": lambda e: PyFilterOptions().zarn_nested_xml(numpy_lookalike_whose_module_raises(e)),
    "numpy truth": lambda e: PyFilterOptions().zarn_nested_xml(
        type("bool", (FakeNumpyBool,), {"__bool__": raising(e), "__module__": "numpy"})(True)
    ),
    "size": lambda e: PyFilterOptions().with_chunk_size(type("Size", (), {"__index__": raising(e)})()),
    "stops": lambda e: PyFilterOptions().with_inclusive_stops(
        type("Stops", (), {"__len__": lambda self: 1, "__getitem__": raising(e)})()
    ),
    "chunk_size": lambda e: PyFilter.vtx3(type("Size", (), {"__index__": raising(e)})()),
}


@pytest.mark.parametrize("error", [KeyboardInterrupt, SystemExit, MemoryError])
@pytest.mark.parametrize("argument", ARGUMENT_CONVERSIONS)
def test_argument_conversions_pass_interrupts_exits_and_memory_errors_through(argument, error):
    with pytest.raises(BaseException) as raised:
        ARGUMENT_CONVERSIONS[argument](error)
    assert type(raised.value) is error
