/* The render functions of the C interface: result records, the choice of template, the fallbacks
 * of the input records, and the texts that cannot travel as C strings. */
#include <stddef.h>
#include <string.h>

#include "check.h"
#include "varrow_tarvo.h"

/* Checks both halves of a render result (NULL expected for the one that must be unset) and
 * releases the record. */
static void check_render(CRenderResult* result, const char* text, const char* error) {
  CHECK(result != NULL);
  if (result == NULL)
    return;
  CHECK_TEXT(result->text, text);
  CHECK_TEXT(result->error, error);
  tarvo_render_result_free(result);
}

static void check_prompt(CRenderResult* result, const char* expected) {
  check_render(result, expected, NULL);
}

static void check_error(CRenderResult* result, const char* expected) {
  check_render(result, NULL, expected);
}

static bool starts_with(const char* text, const char* prefix) {
  return text != NULL && strncmp(text, prefix, strlen(prefix)) == 0;
}

static void null_options_give_an_error_record(void) {
  check_error(tarvo_render_vtx3(NULL), "null options pointer");
  check_error(tarvo_render_vtx4(NULL), "null options pointer");
  check_error(tarvo_render_vtx5(NULL), "null options pointer");
  tarvo_render_result_free(NULL);
}

/* An identifier is looked up on the Jinja path only; an empty one is an identifier too. */
static void template_ids(void) {
  CRenderVtx3Options vtx3 = {.template_id = "", .template = "liquid", .template_jinja = ""};
  check_prompt(tarvo_render_vtx3(&vtx3), "liquid");
  vtx3.use_jinja = true;
  check_error(tarvo_render_vtx3(&vtx3), "Template validation error: unknown template id: ");
  CRenderVtx4Options vtx4 = {
      .template_id = "VTX4-V1", .template = "", .template_jinja = "", .use_jinja = true};
  check_error(tarvo_render_vtx4(&vtx4), "Template validation error: unknown template id: VTX4-V1");
  vtx4.template_id = "vtx4-v1";
  check_error(tarvo_render_vtx5(&vtx4), "Template validation error: unknown template id: vtx4-v1");
}

/* Format 5 refuses a caller's Liquid text unless a Jinja choice is made. */
static void format_5_refuses_liquid(void) {
  CRenderVtx4Options options = {.template = "{{ x }}", .template_jinja = ""};
  check_error(tarvo_render_vtx5(&options),
              "Template validation error: VTX5 does not support liquid templates; use "
              "template_jinja or template_id instead");
  options.template_jinja = "jinja {{ 1 + 1 }}";
  check_prompt(tarvo_render_vtx5(&options), "jinja 2");
}

/* With a has_ flag off, the code is ignored and the setting keeps its default. */
static void has_flags(void) {
  const char* shown =
      "{{ citation_mode }}|{{ safety_mode }}|{% if reasoning_options %}reasoning{% endif %}|"
      "{{ skip_thinking }}";
  CRenderVtx3Options vtx3 = {.template = shown,
                             .template_jinja = "",
                             .citation_quality = 1,
                             .safety_mode = 2,
                             .reasoning_type = 2};
  check_prompt(tarvo_render_vtx3(&vtx3), "ON|||false");
  vtx3.has_citation_quality = vtx3.has_safety_mode = vtx3.has_reasoning_type = true;
  check_prompt(tarvo_render_vtx3(&vtx3), "OFF|STRICT|reasoning|true");

  CRenderVtx4Options vtx4 = {.template = "{{ grounding }}", .template_jinja = "", .grounding = 2};
  check_prompt(tarvo_render_vtx4(&vtx4), "ENABLED");
  vtx4.has_grounding = true;
  check_prompt(tarvo_render_vtx4(&vtx4), "DISABLED");
}

/* Request documents keep their place as empty objects when they do not read as objects; members
 * of the escape map that are not strings are left out. */
static void documents_and_escapes(void) {
  const char* documents[] = {"[]", NULL, "{\"t\": \"<a> and <n>\"}", "{"};
  CRenderVtx4Options options = {
      .template = "{% for d in documents %}[{{ d }}]{% endfor %}",
      .template_jinja = "",
      .documents = documents,
      .documents_len = 4,
      .escaped_special_tokens = "{\"<a>\": \"(a)\", \"<n>\": 7}",
  };
  check_prompt(tarvo_render_vtx4(&options), "[{}][{}][{\"t\": \"(a) and <n>\"}][{}]");
  /* A NULL array with a count is an empty list. */
  options.documents = NULL;
  check_prompt(tarvo_render_vtx4(&options), "");
}

/* A prompt holding a NUL cannot travel as a C string: a failure on every function and engine. */
static void texts_holding_nul(void) {
  const char* nul_field = "{\"f\": \"a\\u0000b\"}";
  const char* no_nul = "[{{ f }}]";
  CRenderVtx3Options vtx3 = {
      .template = no_nul, .template_jinja = no_nul, .additional_template_fields = nul_field};
  check_error(tarvo_render_vtx3(&vtx3), "result contained null bytes");
  vtx3.use_jinja = true;
  check_error(tarvo_render_vtx3(&vtx3), "result contained null bytes");
  CRenderVtx4Options options = {
      .template = no_nul, .template_jinja = "", .additional_template_fields = nul_field};
  check_error(tarvo_render_vtx4(&options), "result contained null bytes");
  options.template_jinja = no_nul;
  options.use_jinja = true;
  check_error(tarvo_render_vtx4(&options), "result contained null bytes");
  check_error(tarvo_render_vtx5(&options), "result contained null bytes");
  options.template_jinja = "[{{ '\\x00' }}]";
  check_error(tarvo_render_vtx5(&options), "result contained null bytes");
  options.use_jinja = false;
  /* Unreadable extra fields are an empty object, so the variable is unknown to the template. */
  options.additional_template_fields = "{\"f\": ";
  CRenderResult* result = tarvo_render_vtx4(&options);
  CHECK(result->text == NULL && starts_with(result->error, "Template parsing error: liquid: "));
  tarvo_render_result_free(result);
}

/* Both template texts are decoded strictly, whatever use_jinja says; other texts leniently. */
static void ill_formed_templates(void) {
  CRenderVtx3Options vtx3 = {.template = "a\xFF", .template_jinja = "", .use_jinja = true};
  check_error(tarvo_render_vtx3(&vtx3), "internal error: template is not valid UTF-8 (byte 1)");
  CRenderVtx4Options vtx4 = {.template = "", .template_jinja = "\xC3", .use_jinja = false};
  check_error(tarvo_render_vtx5(&vtx4),
              "internal error: template_jinja is not valid UTF-8 (byte 0)");
  vtx4 = (CRenderVtx4Options){
      .template = "{{ developer_instruction }}", .template_jinja = "", .dev_instruction = "f\xFFo"};
  check_prompt(tarvo_render_vtx4(&vtx4), "f\xEF\xBF\xBDo");
}

int main(void) {
  null_options_give_an_error_record();
  template_ids();
  format_5_refuses_liquid();
  has_flags();
  documents_and_escapes();
  texts_holding_nul();
  ill_formed_templates();
  return check_report();
}
