# Writes OUT, a C++ source that holds every file under DIR (paths relative to
# DIR, "/" separated, sorted) as a byte array, for korvane::builtin_engine_files().
file(GLOB_RECURSE files RELATIVE ${DIR} ${DIR}/*)
list(SORT files)
set(body "")
set(table "")
set(index 0)
foreach(name IN LISTS files)
  file(READ ${DIR}/${name} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "constexpr char kFile${index}[] = {${bytes} 0};\n")
  string(APPEND table "    {\"${name}\", std::string_view(kFile${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUT}.new
  "// Generated from the engines folder by cmake/embed_files.cmake; do not edit.\n"
  "#include \"engine/builtin_engine_files.h\"\n\n"
  "namespace korvane {\nnamespace {\n\n${body}\n"
  "constexpr EmbeddedFile kFiles[] = {\n${table}};\n\n}  // namespace\n\n"
  "std::span<const EmbeddedFile> builtin_engine_files() { return kFiles; }\n\n"
  "}  // namespace korvane\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
