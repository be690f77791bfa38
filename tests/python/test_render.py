import collections
import json
import pathlib
import re

import pytest

import varrow_tarvo
from varrow_tarvo import render_vtx3, render_vtx4, render_vtx5

GOLDEN = pathlib.Path(__file__).resolve().parents[1] / "golden"
GOLDEN_CASES = sorted(GOLDEN.glob("*/*.config.json"))

HELLO = [{"role": "user", "content": [{"type": "text", "text": "Hi"}]}]


@pytest.mark.parametrize("config_path", GOLDEN_CASES, ids=lambda path: f"{path.parent.name}/{path.name[:-12]}")
def test_golden_prompts_match_byte_for_byte(config_path):
    case = json.loads(config_path.read_text(encoding="utf-8"))
    expected = config_path.with_name(config_path.name[: -len(".config.json")] + ".prompt.txt").read_bytes()
    render = getattr(varrow_tarvo, case["operation"])
    assert render(case["config"]).encode("utf-8") == expected


class ConfigDict(dict):
    pass


class ConfigMapping(collections.abc.Mapping):
    def __getitem__(self, key):
        raise KeyError(key)

    def __iter__(self):
        return iter(())

    def __len__(self):
        return 0


@pytest.mark.parametrize("render", [render_vtx3, render_vtx4, render_vtx5])
@pytest.mark.parametrize(
    "config, error, text",
    [
        ([], TypeError, "argument 'config': "),
        (None, TypeError, "argument 'config': "),
        ('{"messages": []}', TypeError, "argument 'config': "),
        (ConfigMapping(), TypeError, "argument 'config': "),
        ({"messages": b"x"}, ValueError, "Invalid config: invalid type: byte array, expected any valid JSON value"),
        (
            {"messages": [{"role": "user", "content": [{"type": "text", "text": b"Hi"}]}]},
            ValueError,
            "Invalid config: invalid type: byte array, expected any valid JSON value",
        ),
        ({1: "x"}, ValueError, "Invalid config: dict keys must have type str"),
        ({"messages": {"x": object()}}, ValueError, "Invalid config: unsupported type object"),
        ({"messages": 5}, ValueError, "Invalid config: messages: invalid type: integer `5`, expected a sequence"),
        (
            {"messages": [{"role": "boss"}]},
            ValueError,
            "Invalid config: messages[0].role: invalid Role 'boss', expected one of: unknown, system, user, chatbot, tool",
        ),
    ],
)
def test_config_errors(render, config, error, text):
    with pytest.raises(error) as raised:
        render(config)
    assert str(raised.value).startswith(text)
    if error is ValueError:
        assert str(raised.value) == text or text.endswith(": ")


def accepted_keys(render):
    """The keys that the format's configuration accepts, as its unknown-key error lists them."""
    with pytest.raises(ValueError) as raised:
        render({"no_such_key": 1})
    message = str(raised.value)
    assert message.startswith("Invalid config: no_such_key: unknown field `no_such_key`, expected one of ")
    return re.findall(r"`(\w+)`", message.split("expected one of ", 1)[1])


FORMAT_3_ONLY = {"safety_mode": "strict", "citation_quality": "off", "skip_preamble": True}
FORMAT_4_ONLY = {"platform_instruction": "Be kind.", "grounding": "disabled"}


def test_each_format_refuses_the_keys_of_the_other():
    for key, value in FORMAT_4_ONLY.items():
        with pytest.raises(ValueError, match=f"^Invalid config: {key}: unknown field"):
            render_vtx3({"messages": HELLO, key: value})
    for render in (render_vtx4, render_vtx5):
        for key, value in FORMAT_3_ONLY.items():
            with pytest.raises(ValueError, match=f"^Invalid config: {key}: unknown field"):
                render({"messages": HELLO, key: value})


def test_format_5_takes_exactly_the_format_4_keys():
    keys = accepted_keys(render_vtx4)
    assert accepted_keys(render_vtx5) == keys
    assert set(FORMAT_4_ONLY) <= set(keys)
    values = {
        "messages": HELLO,
        "template_id": "vtx5",
        "template": "{{ messages }}",
        "template_jinja": "",
        "use_jinja": True,
        "dev_instruction": "Be brief.",
        "documents": [{"id": "a"}],
        "available_tools": [{"name": "t", "description": "d", "parameters": {}}],
        "reasoning_type": "enabled",
        "response_prefix": "Sure",
        "json_schema": "{}",
        "json_mode": True,
        "additional_template_fields": {"x": 1},
        "escaped_special_tokens": {"<a>": "a"},
        **FORMAT_4_ONLY,
    }
    assert set(values) == set(keys)
    for key in keys:
        # Read without complaint: whatever else happens, it is the render's own doing.
        try:
            render_vtx5({"messages": HELLO, key: values[key]})
        except ValueError as error:
            assert str(error).startswith("Render error: "), key


@pytest.mark.parametrize(
    "render, config, text",
    [
        (render_vtx4, {"template": "{{ x"}, "Render error: Template parsing error: liquid: "),
        (render_vtx3, {"template": "{{ missing }}"}, "Render error: Template parsing error: liquid: "),
        (render_vtx4, {"use_jinja": True, "template_jinja": "{% if %}"}, "Render error: Template parsing error: "),
        (
            render_vtx3,
            {"use_jinja": True, "template_id": "vtx3-V1"},
            "Render error: Template validation error: unknown template id: vtx3-V1",
        ),
        (
            render_vtx5,
            {"template": "custom"},
            "Render error: Template validation error: VTX5 does not support liquid templates; "
            "use template_jinja or template_id instead",
        ),
        (
            render_vtx3,
            {"messages": [{"role": "user", "content": [{"type": "multipart", "multipart": []}]}]},
            "Render error: Template validation error: multipart content type is not supported for pontis 3",
        ),
    ],
)
def test_render_errors(render, config, text):
    with pytest.raises(ValueError) as raised:
        render(config)
    assert str(raised.value).startswith(text)


def test_config_is_taken_by_position_or_keyword_and_dict_subclasses_pass():
    config = {"use_jinja": True, "template_id": "nope"}
    refused = "Render error: Template validation error: unknown template id: nope"
    for call in (
        lambda: render_vtx4(config),
        lambda: render_vtx4(config=config),
        lambda: render_vtx4(ConfigDict(config)),
        lambda: render_vtx4(collections.OrderedDict(config)),
    ):
        with pytest.raises(ValueError) as raised:
            call()
        assert str(raised.value) == refused
    for call in (lambda: render_vtx4(), lambda: render_vtx4(config, config), lambda: render_vtx4(settings=config)):
        with pytest.raises(TypeError):
            call()


@pytest.mark.parametrize("render", [render_vtx4, render_vtx5])
def test_caller_templates_see_the_config(render):
    each = "[{% for message in messages %}m{% endfor %}]"
    config = {"messages": HELLO * 2, "template": each, "template_jinja": each}
    assert render(ConfigDict(config)) == "[mm]"


def test_text_passes_through_unchanged():
    fields = {"s": "caf\u00e9 \u07ff\u0800\uffff \U0001f30a \x00 end"}
    assert render_vtx4({"template": "{{ s }}", "additional_template_fields": fields}) == fields["s"]


@pytest.mark.parametrize("render, number", [(render_vtx3, 3), (render_vtx4, 4), (render_vtx5, 5)])
def test_signature_and_docstring(render, number):
    assert render.__text_signature__ == "(config)"
    assert render.__doc__.startswith(f"Render a Pontis {number} format prompt.\n\n")
    assert render.__doc__.endswith(
        f'render_vtx{number}({{"messages": [{{"role": "user", "content": [{{"type": "text", "text": "Hi"}}]}}]}})\n```'
    )
