// The configuration store on an enciphered file, as shipped.
constexpr bool kEnciphered = true;
#include "config_store_fuzz.inc"
