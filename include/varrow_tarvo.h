/* The C interface of varrow_tarvo: plain C records and the tarvo_ functions.
 *
 * Ownership: input records and texts belong to the caller and are only read during the call that
 * receives them. Every result the library returns is one tree that the library allocated; read it,
 * do not change it, and hand the outer record back to its release function, which frees the whole
 * tree. Every release function accepts NULL.
 *
 * Texts are NUL-terminated UTF-8. Input texts are decoded leniently (each ill-formed sequence
 * becomes U+FFFD) unless a function says otherwise. In output trees every array holds exactly as
 * many elements as its count says and is NULL exactly when the count is 0.
 */
#ifndef VARROW_TARVO_H
#define VARROW_TARVO_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define TARVO_EXPORT __attribute__((visibility("default")))
#else
#define TARVO_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Opaque handles ---------------------------------------------------------------------- */

/* Options of a streaming parser, built step by step by the tarvo_filter_options_ functions. */
typedef struct FilterOptions FilterOptions;
/* One streaming parser with its state between calls. */
typedef struct FilterImpl FilterImpl;

/* ---- Input records (owned by the caller, only read during the call) ---------------------- */

/* Image content. */
typedef struct CImage {
  const char* template_placeholder; /* required: the text that stands for the image */
} CImage;

/* One content item. type: 0 unknown, 1 text, 2 thinking, 3 image, 4 document, 5 multipart. */
typedef struct CContent {
  int32_t type;
  const char* text;     /* optional; NULL = absent */
  const char* thinking; /* optional; NULL = absent */
  const CImage* image;  /* optional; NULL = absent */
  const char* document; /* optional JSON object text; NULL, unreadable or not an object = absent */
  const struct CContent* multipart; /* NULL = absent; non-NULL with count 0 = present and empty */
  size_t multipart_len;
} CContent;

/* One tool call of the history; all three texts required, parameters is taken as text. */
typedef struct CToolCall {
  const char* id;
  const char* name;
  const char* parameters;
} CToolCall;

/* One source of a citation (input and output). */
typedef struct CSource {
  size_t tool_call_index;
  size_t* tool_result_indices; /* NULL in output when there are none */
  size_t tool_result_indices_len;
} CSource;

/* One citation (input and output). Input: text NULL = empty. Output: text never NULL, sources
 * NULL when there are none. */
typedef struct CFilterCitation {
  size_t start_index;
  size_t end_index; /* exclusive */
  char* text;
  CSource* sources;
  size_t sources_len;
  bool is_thinking;
} CFilterCitation;

/* One message. role: 0 unknown, 1 system, 2 user, 3 chatbot, 4 tool. */
typedef struct CMessage {
  int32_t role;
  const CContent* content;
  size_t content_len;
  const CToolCall* tool_calls;
  size_t tool_calls_len;
  const char* tool_call_id; /* optional; NULL = absent */
  const CFilterCitation* citations;
  size_t citations_len;
} CMessage;

/* One tool offered to the model. parameters: JSON object text; NULL or unreadable = {}. */
typedef struct CTool {
  const char* name;        /* required */
  const char* description; /* required */
  const char* parameters;
} CTool;

/* Render configuration of format 3. Codes: safety_mode 0 unknown, 1 none, 2 strict,
 * 3 contextual; citation_quality 0 unknown, 1 off, 2 on; reasoning_type 0 unknown, 1 enabled,
 * 2 disabled. A has_ flag of false leaves the setting at its default. */
typedef struct CRenderVtx3Options {
  const CMessage* messages;
  size_t messages_len;
  const char* template_id; /* optional; NULL = none */
#ifdef __cplusplus
  const char* template_; /* `template` is a C++ keyword; same field, same place */
#else
  const char* template; /* required Liquid text, used only when use_jinja is false; empty = the
                          * built-in one */
#endif
  const char* template_jinja; /* required Jinja text; empty = none. Both templates are decoded
                               * strictly, whatever use_jinja says. */
  bool use_jinja;
  const char* dev_instruction;  /* optional; NULL = absent */
  const char* const* documents; /* JSON object texts; NULL or unreadable elements = {} */
  size_t documents_len;
  const CTool* available_tools;
  size_t available_tools_len;
  int32_t safety_mode;
  bool has_safety_mode;
  int32_t citation_quality;
  bool has_citation_quality;
  int32_t reasoning_type;
  bool has_reasoning_type;
  bool skip_preamble;
  const char* response_prefix; /* optional; NULL = absent */
  const char* json_schema;     /* optional; NULL = absent */
  bool json_mode;
  const char* additional_template_fields; /* JSON object text; NULL or unreadable = {} */
  const char* escaped_special_tokens;     /* JSON object of texts; NULL or unreadable = {} */
} CRenderVtx3Options;

/* Render configuration of formats 4 and 5. grounding: 0 unknown, 1 enabled, 2 disabled. Fields
 * named as in CRenderVtx3Options mean the same. */
typedef struct CRenderVtx4Options {
  const CMessage* messages;
  size_t messages_len;
  const char* template_id;
#ifdef __cplusplus
  const char* template_;
#else
  const char* template;
#endif
  const char* template_jinja;
  bool use_jinja;
  const char* dev_instruction;
  const char* platform_instruction; /* optional; NULL = absent */
  const char* const* documents;
  size_t documents_len;
  const CTool* available_tools;
  size_t available_tools_len;
  int32_t grounding;
  bool has_grounding;
  int32_t reasoning_type;
  bool has_reasoning_type;
  const char* response_prefix;
  const char* json_schema;
  bool json_mode;
  const char* additional_template_fields;
  const char* escaped_special_tokens;
} CRenderVtx4Options;

/* ---- Output records (owned by the library until released) -------------------------------- */

/* One structured parameter piece; both texts never NULL. */
typedef struct CFilterToolParameter {
  char* name;
  char* value_delta;
} CFilterToolParameter;

/* One tool call of a parser result; texts never NULL (id empty when not yet known). */
typedef struct CAccumulatedToolCall {
  size_t index;
  char* id;
  char* name;
  char* arguments; /* JSON text, partial while streaming */
  CFilterToolParameter* params;
  size_t params_len;
} CAccumulatedToolCall;

/* One search-query piece; text never NULL. */
typedef struct CSearchQueryDelta {
  size_t index;
  char* text;
} CSearchQueryDelta;

/* The parsed output of one parser call. Texts NULL = none; arrays NULL when empty. */
typedef struct CFilterAggregatedResult {
  char* content;
  char* reasoning;
  CAccumulatedToolCall* tool_calls;
  size_t tool_calls_len;
  CFilterCitation* citations;
  size_t citations_len;
  CSearchQueryDelta* search_queries;
  size_t search_queries_len;
} CFilterAggregatedResult;

/* The result of one parser call: exactly one of the two is non-NULL. */
typedef struct CFilterResult {
  CFilterAggregatedResult* result;
  char* error;
} CFilterResult;

/* The result of one render call: exactly one of the two is non-NULL. */
typedef struct CRenderResult {
  char* text;
  char* error;
} CRenderResult;

typedef struct CVisionBBox {
  int32_t top_left_x;
  int32_t top_left_y;
  int32_t bottom_right_x;
  int32_t bottom_right_y;
} CVisionBBox;

/* One element of a vision generation; type never NULL, the others NULL when absent. */
typedef struct CVisionElement {
  char* type;
  CVisionBBox* bbox;
  char* description;
  char* title;
  char* html;
} CVisionElement;

/* kind 0: a text segment (text set, element NULL); kind 1: an element segment (the reverse). */
typedef struct CVisionSegment {
  int32_t kind;
  char* text;
  CVisionElement* element;
} CVisionSegment;

typedef struct CVisionGeneration {
  CVisionSegment* segments; /* in text order; NULL when there are none */
  size_t segments_len;
} CVisionGeneration;

/* The result of one vision parse: exactly one of the two is non-NULL. */
typedef struct CVisionGenerationResult {
  CVisionGeneration* generation;
  char* error;
} CVisionGenerationResult;

/* ---- Parser options ----------------------------------------------------------------------- */

/* A new handle holding the default options (no special tokens, no stops, chunk size 1, XML text
 * decoding on, plain-text start). Never NULL; release it with tarvo_filter_options_free. */
TARVO_EXPORT FilterOptions* tarvo_filter_options_new(void);
/* Frees the handle; NULL is ignored. Parsers made from it keep their own copy. */
TARVO_EXPORT void tarvo_filter_options_free(FilterOptions* options);

/* Builders: each applies one step to the handle's options in place. A NULL handle does nothing. */
TARVO_EXPORT void tarvo_filter_options_vtx3(FilterOptions* options);
TARVO_EXPORT void tarvo_filter_options_vtx4(FilterOptions* options);
TARVO_EXPORT void tarvo_filter_options_vtx5(FilterOptions* options);
TARVO_EXPORT void tarvo_filter_options_handle_rag(FilterOptions* options);
TARVO_EXPORT void tarvo_filter_options_handle_multi_hop(FilterOptions* options);
TARVO_EXPORT void tarvo_filter_options_handle_search_query(FilterOptions* options);
/* Stored unchanged; 0 behaves like 1. */
TARVO_EXPORT void tarvo_filter_options_with_chunk_size(FilterOptions* options, size_t size);
TARVO_EXPORT void tarvo_filter_options_with_left_trimmed(FilterOptions* options);
TARVO_EXPORT void tarvo_filter_options_with_right_trimmed(FilterOptions* options);
TARVO_EXPORT void tarvo_filter_options_stream_tool_actions(FilterOptions* options);
TARVO_EXPORT void tarvo_filter_options_stream_processed_params(FilterOptions* options);
TARVO_EXPORT void tarvo_filter_options_stream_non_grounded_answer(FilterOptions* options);
TARVO_EXPORT void tarvo_filter_options_zarn_decode_xml_text(FilterOptions* options, bool enabled);
TARVO_EXPORT void tarvo_filter_options_zarn_nested_xml(FilterOptions* options, bool enabled);
/* Replace the stop list by the count texts of stops (each non-NULL; read during the call only).
 * stops NULL leaves the list as it was; a non-NULL stops with count 0 empties it. */
TARVO_EXPORT void tarvo_filter_options_with_inclusive_stops(FilterOptions* options,
                                                            const char* const* stops, size_t count);
TARVO_EXPORT void tarvo_filter_options_with_exclusive_stops(FilterOptions* options,
                                                            const char* const* stops, size_t count);
/* Removes one special token; token NULL or a token that is not there changes nothing. */
TARVO_EXPORT void tarvo_filter_options_remove_token(FilterOptions* options, const char* token);

/* ---- Parser ------------------------------------------------------------------------------- */

/* A new parser holding its own copy of the options (NULL = the defaults); later changes to the
 * options handle do not reach it. Never NULL; release it with tarvo_filter_free. */
TARVO_EXPORT FilterImpl* tarvo_filter_new(const FilterOptions* options);
/* Frees the parser and its state; NULL is ignored. Result trees stay valid. */
TARVO_EXPORT void tarvo_filter_free(FilterImpl* filter);

/* Feeds one decoded token. Returns NULL when either argument is NULL (nothing happens);
 * otherwise a new tree for tarvo_aggregated_result_free. On an internal failure the tree has
 * result NULL and an error text starting "internal error: "; the parser stays usable. */
TARVO_EXPORT CFilterResult* tarvo_filter_write_decoded(FilterImpl* filter,
                                                       const char* decoded_token);
/* Ends the stream and returns what was held back, as tarvo_filter_write_decoded does; NULL when
 * filter is NULL. Later calls on the parser return empty results. */
TARVO_EXPORT CFilterResult* tarvo_filter_flush_partials(FilterImpl* filter);
/* Frees a parser result tree; NULL is ignored. */
TARVO_EXPORT void tarvo_aggregated_result_free(CFilterResult* result);

/* ---- Rendering --------------------------------------------------------------------------- */

/* Each renders the prompt of its format from a record that the caller owns and that is only read
 * during the call. Never returns NULL; release the result with tarvo_render_result_free.
 *
 * On success text holds the prompt and error is NULL. On failure text is NULL and error holds the
 * rendering error ("Template validation error: ..." and the like), "null options pointer" when
 * options is NULL, "result contained null bytes" when the prompt would hold a NUL character (it
 * cannot travel as a C string, so it is a failure, never a stand-in prompt), or a text starting
 * "internal error: " for an internal failure, among them a template or template_jinja that is not
 * valid UTF-8. An error that would hold a NUL character is replaced by "error message contained
 * null bytes". */
TARVO_EXPORT CRenderResult* tarvo_render_vtx3(const CRenderVtx3Options* options);
TARVO_EXPORT CRenderResult* tarvo_render_vtx4(const CRenderVtx4Options* options);
/* Format 5 takes the format-4 record; it always renders with a Jinja template (template_id, else
 * template_jinja, else the built-in one) and refuses a custom Liquid template. */
TARVO_EXPORT CRenderResult* tarvo_render_vtx5(const CRenderVtx4Options* options);
/* Frees a render result with its texts; NULL is ignored. */
TARVO_EXPORT void tarvo_render_result_free(CRenderResult* result);

/* ---- Vision ------------------------------------------------------------------------------- */

/* Parses one complete vision generation (text decoded strictly). Never returns NULL: text NULL
 * gives the error "null text pointer". Release the result with tarvo_vision_generation_free.
 * (Implemented in src/capi/vision.cpp over the helpers of src/capi/boundary.h.) */
TARVO_EXPORT CVisionGenerationResult* tarvo_parse_vision_generation(const char* text);
/* Frees a vision result tree; NULL is ignored. */
TARVO_EXPORT void tarvo_vision_generation_free(CVisionGenerationResult* result);

#ifdef __cplusplus
}
#endif

#endif /* VARROW_TARVO_H */
