import pytest

from varrow_tarvo import parse_vision_generation


@pytest.mark.parametrize(
    "text, segments",
    [
        ("", []),
        ("\n\nplain words\n", [{"type": "text", "text": "plain words"}]),
        (
            "Intro\n[visual_element]\ntype: table\nbbox: 0, 0,10,20\ntitle:\n[/visual_element]\nOutro",
            [
                {"type": "text", "text": "Intro"},
                {
                    "type": "element",
                    "element": {
                        "type": "table",
                        "bbox": {"top_left_x": 0, "top_left_y": 0, "bottom_right_x": 10, "bottom_right_y": 20},
                        "title": "",
                    },
                },
                {"type": "text", "text": "Outro"},
            ],
        ),
        ("[visual_element]\n[/visual_element]", [{"type": "element", "element": {"type": ""}}]),
    ],
)
def test_dictionary_form(text, segments):
    result = parse_vision_generation(text)
    assert type(result) is dict and list(result) == ["segments"]
    assert result["segments"] == segments
    for segment in result["segments"]:
        assert list(segment) == ["type", segment["type"]]
    if len(segments) > 1:
        assert list(result["segments"][1]["element"]) == ["type", "bbox", "title"]


@pytest.mark.parametrize(
    "text, message",
    [
        ("é\n[visual_element]\ntype: x\n", "unclosed [visual_element] starting at byte offset 3"),
        ("[visual_element]\nbbox: 1,2,3\n[/visual_element]", "invalid bbox value: 1,2,3"),
        ("[visual_element]\nbbox: 0,0,0,2147483648\n[/visual_element]", "invalid bbox value: 0,0,0,2147483648"),
    ],
)
def test_malformed_blocks_raise_the_parser_message_alone(text, message):
    with pytest.raises(ValueError) as raised:
        parse_vision_generation(text)
    assert str(raised.value) == message


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda: parse_vision_generation(b"x"), TypeError),
        (lambda: parse_vision_generation(), TypeError),
        (lambda: parse_vision_generation(text="\ud800"), UnicodeEncodeError),
    ],
)
def test_argument_errors(call, error):
    with pytest.raises(error) as raised:
        call()
    if isinstance(raised.value, TypeError) and "missing" not in str(raised.value):
        assert str(raised.value).startswith("argument 'text': ")
