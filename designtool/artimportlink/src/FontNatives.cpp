// The eight font natives over the font service.
#include <jni.h>

#include "FontService.h"
#include "JavaArrays.h"
#include "JniStrings.h"
#include "LibrarySet.h"

#include <cstdio>

using namespace ArtImportLink;

namespace {

// The String natives: null when not started, for a null name, for an empty
// answer and on any exception.
template <class F>
jstring StringNative(JNIEnv* env, jstring name, F query) {
  try {
    if (!LibrarySet::Start() || !name) return nullptr;
    return ToJava(env, query(FromJava(env, name)));
  } catch (...) {
    return nullptr;
  }
}

jstring NewJavaString(JNIEnv* env, const std::u16string& text) {
  jstring s = env->NewString(reinterpret_cast<const jchar*>(text.data()), jsize(text.size()));
  if (!s) throw JavaAllocationFailed();
  return s;
}

}  // namespace

extern "C" {

JNIEXPORT jstring JNICALL Java_tollanware_arboide_nativelibs_ArtImportLink_GetFontPathImpl(JNIEnv* env, jclass,
                                                                                           jstring name) {
  return StringNative(env, name, [](const std::u16string& n) {
    std::u16string path;
    return FontService::Instance().GetFontPath(n, &path) ? path : std::u16string();
  });
}

JNIEXPORT jstring JNICALL Java_tollanware_arboide_nativelibs_ArtImportLink_GetFontFamilyNameImpl(JNIEnv* env, jclass,
                                                                                                 jstring name) {
  return StringNative(env, name, [](const std::u16string& n) { return FontService::Instance().GetFamilyName(n); });
}

JNIEXPORT jstring JNICALL Java_tollanware_arboide_nativelibs_ArtImportLink_GetFullFontNameImpl(JNIEnv* env, jclass,
                                                                                               jstring name) {
  return StringNative(env, name, [](const std::u16string& n) { return FontService::Instance().GetFullName(n); });
}

JNIEXPORT jint JNICALL Java_tollanware_arboide_nativelibs_ArtImportLink_GetFontTypeImpl(JNIEnv* env, jclass,
                                                                                        jstring name) {
  try {
    if (!LibrarySet::Start() || !name) return 10;
    const int32_t type = FontService::Instance().GetFontType(FromJava(env, name));
    return type >= 0 && type <= 9 ? type : 10;
  } catch (...) {
    return 10;
  }
}

JNIEXPORT jint JNICALL Java_tollanware_arboide_nativelibs_ArtImportLink_GetSWFFontDescImpl(JNIEnv* env, jclass,
                                                                                           jstring name, jobject desc) {
  try {
    if (!LibrarySet::Start() || !name) return 7;
    std::u16string swfName;
    bool bold = false, italic = false;
    if (!FontService::Instance().GetSWFFontDesc(FromJava(env, name), &swfName, &bold, &italic)) return 4;
    jclass cls = env->FindClass("tollanware/arboide/nativelibs/YWSWFFontDesc");
    if (!cls) return 7;
    jfieldID nameField = env->GetFieldID(cls, "swfFontName", "Ljava/lang/String;");
    jfieldID boldField = env->GetFieldID(cls, "isBold", "Z");
    jfieldID italicField = env->GetFieldID(cls, "isItalic", "Z");
    if (!nameField || !boldField || !italicField || !desc) return 7;
    jstring s = env->NewString(reinterpret_cast<const jchar*>(swfName.data()), jsize(swfName.size()));
    if (!s) return 7;
    env->SetObjectField(desc, nameField, s);
    env->SetBooleanField(desc, boldField, bold ? JNI_TRUE : JNI_FALSE);
    env->SetBooleanField(desc, italicField, italic ? JNI_TRUE : JNI_FALSE);
    return 0;
  } catch (...) {
    return 7;
  }
}

JNIEXPORT jstring JNICALL Java_tollanware_arboide_nativelibs_ArtImportLink_SWFDeviceFontLookupImpl(JNIEnv* env, jclass,
                                                                                                   jstring name,
                                                                                                   jboolean bold,
                                                                                                   jboolean italic) {
  return StringNative(env, name, [&](const std::u16string& n) {
    return FontService::Instance().LookupDeviceFont(n, bold != 0, italic != 0);
  });
}

JNIEXPORT jstring JNICALL Java_tollanware_arboide_nativelibs_ArtImportLink_FindPostScriptNameImpl(JNIEnv* env, jclass,
                                                                                                  jstring family,
                                                                                                  jboolean bold,
                                                                                                  jboolean italic) {
  return StringNative(env, family, [&](const std::u16string& n) {
    return FontService::Instance().FindPostScriptName(n, bold != 0, italic != 0);
  });
}

JNIEXPORT jobjectArray JNICALL Java_tollanware_arboide_nativelibs_ArtImportLink_GetYWFontListImpl(JNIEnv* env, jclass) {
  jobjectArray result = nullptr;
  try {
    if (!LibrarySet::Start()) return nullptr;
    jclass familyClass = env->FindClass("tollanware/arboide/nativelibs/YWFontFamily");
    jclass styleClass = env->FindClass("tollanware/arboide/nativelibs/YWFontStyle");
    if (!familyClass || !styleClass) throw JavaAllocationFailed();
    jmethodID familyInit = env->GetMethodID(familyClass, "<init>", "()V");
    jmethodID styleInit = env->GetMethodID(styleClass, "<init>", "()V");
    jfieldID stylesField = env->GetFieldID(familyClass, "fontStyles", "[Ltollanware/arboide/nativelibs/YWFontStyle;");
    jfieldID familyField = env->GetFieldID(styleClass, "fontFamily", "Ljava/lang/String;");
    jfieldID styleNameField = env->GetFieldID(styleClass, "fontStyleName", "Ljava/lang/String;");
    jfieldID psField = env->GetFieldID(styleClass, "postScriptName", "Ljava/lang/String;");
    jfieldID swfField = env->GetFieldID(styleClass, "swfFontName", "Ljava/lang/String;");
    jfieldID boldField = env->GetFieldID(styleClass, "isBold", "Z");
    jfieldID italicField = env->GetFieldID(styleClass, "isItalic", "Z");
    if (!familyInit || !styleInit || !stylesField || !familyField || !styleNameField || !psField || !swfField ||
        !boldField || !italicField)
      throw JavaAllocationFailed();
    const auto families = FontService::Instance().ListFonts();
    result = env->NewObjectArray(jsize(families.size()), familyClass, nullptr);
    if (!result) throw JavaAllocationFailed();
    jsize familyIndex = 0;
    for (const auto& styles : families) {
      jobject family = env->NewObject(familyClass, familyInit);
      if (!family) throw JavaAllocationFailed();
      jobjectArray array = env->NewObjectArray(jsize(styles.size()), styleClass, nullptr);
      if (!array) throw JavaAllocationFailed();
      env->SetObjectField(family, stylesField, array);
      jsize styleIndex = 0;
      for (const FontStyleRecord& r : styles) {
        jobject style = env->NewObject(styleClass, styleInit);
        if (!style) throw JavaAllocationFailed();
        const std::pair<jfieldID, const std::u16string*> texts[] = {{familyField, &r.familyName},
                                                                    {styleNameField, &r.styleName},
                                                                    {psField, &r.postScriptName},
                                                                    {swfField, &r.swfFontName}};
        for (const auto& [field, text] : texts) {
          jstring s = NewJavaString(env, *text);
          env->SetObjectField(style, field, s);
          env->DeleteLocalRef(s);
        }
        env->SetBooleanField(style, boldField, r.bold ? JNI_TRUE : JNI_FALSE);
        env->SetBooleanField(style, italicField, r.italic ? JNI_TRUE : JNI_FALSE);
        env->SetObjectArrayElement(array, styleIndex++, style);
        env->DeleteLocalRef(style);
      }
      env->DeleteLocalRef(array);
      env->SetObjectArrayElement(result, familyIndex++, family);
      env->DeleteLocalRef(family);
    }
    return result;
  } catch (...) {
    // A failed Java allocation leaves a pending error; the array goes back
    // as far as it was filled.
    env->ExceptionClear();
    std::fputs("exception getting font list\n", stdout);
    std::fflush(stdout);
    return result;
  }
}

}  // extern "C"
