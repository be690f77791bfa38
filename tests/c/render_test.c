/* The render functions of the C interface: result records, the choice of template, the fallbacks
 * of the input records, and the texts that cannot travel as C strings. */
#include <stddef.h>

#include "check.h"
#include "varrow_tarvo.h"

/* Checks a failed render and releases the record. */
static void check_error(CRenderResult* result, const char* expected) {
  CHECK(result != NULL);
  if (result == NULL)
    return;
  CHECK_TEXT(result->text, NULL);
  CHECK_TEXT(result->error, expected);
  tarvo_render_result_free(result);
}

static void null_options_give_an_error_record(void) {
  check_error(tarvo_render_vtx3(NULL), "null options pointer");
  check_error(tarvo_render_vtx4(NULL), "null options pointer");
  check_error(tarvo_render_vtx5(NULL), "null options pointer");
  tarvo_render_result_free(NULL);
}

/* An identifier is looked up on the Jinja path only; an empty one is an identifier too. */
static void template_ids(void) {
  CRenderVtx3Options vtx3 = {
      .template_id = "", .template = "liquid", .template_jinja = "", .use_jinja = true};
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
}

/* Both template texts are decoded strictly, whatever use_jinja says. */
static void ill_formed_templates(void) {
  CRenderVtx3Options vtx3 = {.template = "a\xFF", .template_jinja = "", .use_jinja = true};
  check_error(tarvo_render_vtx3(&vtx3), "internal error: template is not valid UTF-8 (byte 1)");
  CRenderVtx4Options vtx4 = {.template = "", .template_jinja = "\xC3", .use_jinja = false};
  check_error(tarvo_render_vtx5(&vtx4),
              "internal error: template_jinja is not valid UTF-8 (byte 0)");
}

int main(void) {
  null_options_give_an_error_record();
  template_ids();
  format_5_refuses_liquid();
  ill_formed_templates();
  return check_report();
}
