// Reference counting from Java: addRef, delRef, and the release of a reference Java holds that
// delRef and the entry points with release flags share. addRef and delRef ignore the no-node handle
// 0, the missing-child value -1 and calls without a manager, so Java may release handles after
// done0.
#include "binding/binding.h"

using namespace tarnjni;

extern "C" JNIEXPORT void JNICALL Java_ordo_TARNFactory_addRef(JNIEnv *, jclass, jlong f) {
    if (f == kMissingChild) return;
    LibraryGuard guard(library_lock());
    if (g_state.manager == nullptr || f == 0) return;
    Tarn_Ref(node(f));
}

namespace tarnjni {

void release_java_reference(DdManager *dd, DdNode *n, bool isAdd) {
    const uint32_t refs = Tarn_ReadCallerRefs(dd, n);
    DdNode *one = Tarn_ReadOne(dd);
    const bool pinned = n == one || n == Tarn_Not(one) || n == Tarn_ReadZero(dd);
    if (refs <= (pinned ? 1u : 0u)) return;
    if (isAdd) {
        Tarn_RecursiveDeref(dd, n);
    } else {
        Tarn_DeferredDerefBdd(dd, n);
    }
}

}  // namespace tarnjni

extern "C" JNIEXPORT void JNICALL Java_ordo_TARNFactory_delRef(JNIEnv *, jclass, jlong f,
                                                               jboolean isAdd) {
    LibraryGuard guard(library_lock());
    DdManager *dd = g_state.manager;
    if (dd == nullptr || f == kMissingChild || f == 0) return;
    release_java_reference(dd, node(f), is_true(isAdd));
}
