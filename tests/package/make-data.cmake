# Writes OUT: 96 KiB of text lines and 32 KiB of hashed (incompressible) bytes.
string(REPEAT "Brackmoor VC test data, a line that compresses well. 0123456789\n" 1536 text)
set(noise "")
foreach(i RANGE 0 511)
  string(SHA512 block "block ${i}")
  string(APPEND noise "${block}")
endforeach()
file(WRITE ${OUT} "${text}${noise}")
