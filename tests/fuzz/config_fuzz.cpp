// The configuration store on a plain XML file (debug mode).
constexpr bool kEnciphered = false;
#include "config_store_fuzz.inc"
