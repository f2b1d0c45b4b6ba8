// A module loaded at run time: it is linked against nothing of the family and must
// resolve KLib from the program that loads it.
#include "vectormath/klib.h"

extern "C" [[gnu::visibility("default")]] KLib *orvModuleSharedKLib()
{
    // The caller holds its own reference, so the object outlives this one.
    return KLib::getInstance().get();
}

extern "C" [[gnu::visibility("default")]] const char *orvModuleCpuString()
{
    KLib *k = KLib::create(KLib::CpuType_AVX512);
    const char *text = k ? k->getCpuString() : "";
    delete k;
    return text;
}
