/* The vision functions of the C interface: error records, the segment tree and its release. */
#include <stddef.h>

#include "check.h"
#include "varrow_tarvo.h"

/* Parses `text`, expects a failure with `message`, and releases the record. */
static void check_error(const char* text, const char* message) {
  /* A non-NULL result is always freed after its checks. */
  CVisionGenerationResult* result = tarvo_parse_vision_generation(text);
  CHECK(result != NULL);
  if (result == NULL)
    return;
  CHECK(result->generation == NULL);
  CHECK_TEXT(result->error, message);
  tarvo_vision_generation_free(result);
}

static void errors_come_back_as_texts(void) {
  /* A NULL text pointer gives an error record, not a crash. */
  check_error(NULL, "null text pointer");
  check_error("f\xFFo", "text is not valid UTF-8");
  /* The three-byte sequence is cut off at the end of the text. */
  check_error("[visual_element]\ntype: a\xE2\x82", "text is not valid UTF-8");
  /* "é" takes two bytes, and with its newline the element starts at 3. The offset counts bytes,
     not characters. */
  check_error("\xC3\xA9\n[visual_element]\ntype: a\n",
              "unclosed [visual_element] starting at byte offset 3");
  /* A bbox with only two numbers is refused, and the message quotes the value. */
  check_error("[visual_element]\nbbox: 1, 2\n[/visual_element]\n", "invalid bbox value: 1, 2");
}

static void segments_become_records(void) {
  CVisionGenerationResult* result = tarvo_parse_vision_generation(
      "Intro\n"
      "[visual_element]\n"
      "type: figure\n"
      "bbox: 1, -2, 30, 40\n"
      "description: a chart\n"
      "  of sales\n"
      "title: Sales\n"
      "html: <img>\n"
      "[/visual_element]\n"
      "[visual_element]\n"
      "title:\n"
      "[/visual_element]\n"
      "Outro\n");
  CHECK(result != NULL && result->error == NULL && result->generation != NULL);
  if (result == NULL || result->generation == NULL)
    return;
  const CVisionGeneration* generation = result->generation;
  /* The expected segments are text, element, element, text. */
  CHECK(generation->segments_len == 4);
  if (generation->segments_len == 4) {
    const CVisionSegment* s = generation->segments;
    /* Kind 0 carries text and no element; kind 1 carries an element and no text. */
    CHECK(s[0].kind == 0 && s[0].element == NULL);
    CHECK_TEXT(s[0].text, "Intro");

    CHECK(s[1].kind == 1 && s[1].text == NULL && s[1].element != NULL);
    const CVisionElement* full = s[1].element;
    CHECK_TEXT(full->type, "figure");
    CHECK(full->bbox != NULL);
    if (full->bbox != NULL) {
      /* A negative coordinate is kept as it is. */
      CHECK(full->bbox->top_left_x == 1 && full->bbox->top_left_y == -2);
      CHECK(full->bbox->bottom_right_x == 30 && full->bbox->bottom_right_y == 40);
    }
    /* The indented continuation line is joined with a newline, and its indentation is kept. */
    CHECK_TEXT(full->description, "a chart\n  of sales");
    CHECK_TEXT(full->title, "Sales");
    CHECK_TEXT(full->html, "<img>");

    /* Absent fields are NULL; a key with nothing after its colon is present and empty. */
    CHECK(s[2].kind == 1 && s[2].text == NULL && s[2].element != NULL);
    const CVisionElement* bare = s[2].element;
    /* type is absent from this element yet reads as an empty string, while description and html
       come back NULL. */
    CHECK_TEXT(bare->type, "");
    CHECK(bare->bbox == NULL && bare->description == NULL && bare->html == NULL);
    CHECK_TEXT(bare->title, "");

    CHECK(s[3].kind == 0 && s[3].element == NULL);
    CHECK_TEXT(s[3].text, "Outro");
  }
  tarvo_vision_generation_free(result);
}

static void plain_and_empty_texts(void) {
  /* A closing tag with no opening one stays plain text, and the trailing newline is dropped. */
  CVisionGenerationResult* plain = tarvo_parse_vision_generation("just text\n[/visual_element]\n");
  CHECK(plain != NULL && plain->error == NULL && plain->generation != NULL);
  if (plain != NULL && plain->generation != NULL) {
    CHECK(plain->generation->segments_len == 1);
    if (plain->generation->segments_len == 1) {
      CHECK(plain->generation->segments[0].kind == 0);
      CHECK(plain->generation->segments[0].element == NULL);
      CHECK_TEXT(plain->generation->segments[0].text, "just text\n[/visual_element]");
    }
  }
  tarvo_vision_generation_free(plain);

  /* Text holding only line breaks gives no segments, with a NULL array and a length of 0. */
  CVisionGenerationResult* empty = tarvo_parse_vision_generation("\r\n\n");
  CHECK(empty != NULL && empty->error == NULL && empty->generation != NULL);
  if (empty != NULL && empty->generation != NULL) {
    CHECK(empty->generation->segments == NULL);
    CHECK(empty->generation->segments_len == 0);
  }
  tarvo_vision_generation_free(empty);

  /* Freeing NULL is accepted. */
  tarvo_vision_generation_free(NULL);
}

int main(void) {
  errors_come_back_as_texts();
  segments_become_records();
  plain_and_empty_texts();
  return check_report();
}
