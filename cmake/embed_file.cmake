# Writes a C++ source holding the bytes of IN as ruvo::resources::SYM (hex, so any byte is safe).
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" n)
math(EXPR size "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT} "#include <string_view>\nnamespace ruvo::resources {\nstatic const unsigned char ${SYM}_data[] = {${bytes}0};\nextern const std::string_view ${SYM}(reinterpret_cast<const char*>(${SYM}_data), ${size});\n}\n")
