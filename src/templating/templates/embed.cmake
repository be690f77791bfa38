# Writes OUTPUT: one std::string_view constant per file of FILES (read from SOURCE_DIR), named after
# the file: vtx4-hf.jinja becomes VTX4_HF_TEMPLATE, vtx3.liquid VTX3_LIQUID_TEMPLATE. A missing
# file gives an empty constant.
set(body "")
set(definitions "")
foreach(file ${FILES})
  string(REGEX REPLACE "\\.(liquid|jinja)$" "" stem "${file}")
  string(TOUPPER "${stem}" name)
  string(REPLACE "-" "_" name "${name}")
  if(file MATCHES "\\.liquid$")
    set(name "${name}_LIQUID_TEMPLATE")
  else()
    set(name "${name}_TEMPLATE")
  endif()

  set(path "${SOURCE_DIR}/${file}")
  set(hex "")
  if(EXISTS "${path}")
    file(READ "${path}" hex HEX)
  endif()
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # 32 bytes to a line keeps the generated file readable in a debugger.
  string(REGEX REPLACE "(................................................................)"
                       "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "// ${file}\nconstexpr char k_${name}[] = {\n${bytes}'\\0'};\n\n")
  string(APPEND definitions
         "constinit const std::string_view ${name}{k_${name}, ${size}};\n")
endforeach()

file(WRITE "${OUTPUT}.tmp"
  "// Generated from src/templating/templates by embed.cmake; do not edit.\n"
  "#include \"templating/builtin_templates.h\"\n\n"
  "namespace vt::templating {\nnamespace {\n\n${body}}  // namespace\n\n${definitions}\n"
  "}  // namespace vt::templating\n")
# Touch the output only when it changed, so an unchanged template rebuilds nothing.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
