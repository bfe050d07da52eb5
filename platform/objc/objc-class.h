// Defining classes, categories and protocols from C++.
//
//   struct Counter : KRObject { int count; };        // fields follow isa
//   static void Counter_increment(Counter *self, SEL) { self->count++; }
//   static int Counter_count(Counter *self, SEL) { return self->count; }
//   KR_DEFINE_CLASS(Counter, KRObject,
//       KR_METHOD("increment", Counter_increment),
//       KR_METHOD("count", Counter_count));
//
//   KR_DEFINE_CATEGORY(KRObject, Counting,
//       KR_CLASS_METHOD("countingVersion", KRObject_countingVersion));
//
// Each definition is a set of statically initialised records plus one
// registration that the runtime takes up on its next use: superclasses are
// linked by name then, so the order in which translation units initialise
// does not matter. Categories add methods to an existing class (replacing
// methods of the same name); a class method "load" of a class or category
// runs once, after its methods are in place.
#pragma once
#include "platform/objc/objc-encoding.h"

struct objc_method_def {
  char kind;  // '-' instance method, '+' class method, 0 end
  const char *name;
  const char *types;
  IMP imp;
  objc_frame_invoker invoker;
};

struct objc_registration {
  objc_registration *next;
  Class cls;                  // the class record defined here; null for a category
  const char *class_name;     // the class that receives the methods
  const char *super_name;     // classes only; null for a root class
  const char *category_name;  // categories only
  const objc_method_def *defs;
  BOOL done;
};

extern "C" void _objc_register(objc_registration *registration);

struct objc_registrar {
  explicit objc_registrar(objc_registration *r) { _objc_register(r); }
};

#define KR_METHOD(SELNAME, FN) \
  objc_method_def { '-', SELNAME, objc_method_types<decltype(&FN)>, reinterpret_cast<IMP>(reinterpret_cast<void (*)()>(&FN)), ::objc_detail::MethodTraits<decltype(&FN)>::invoker }
#define KR_CLASS_METHOD(SELNAME, FN) \
  objc_method_def { '+', SELNAME, objc_method_types<decltype(&FN)>, reinterpret_cast<IMP>(reinterpret_cast<void (*)()>(&FN)), ::objc_detail::MethodTraits<decltype(&FN)>::invoker }

#define _KR_CLASS_RECORDS(TAG, NAMESTRING, SIZE)                                                         \
  objc_class _kr_metaclass_##TAG = {{nullptr}, nullptr, NAMESTRING, 5, CLS_META, long(sizeof(objc_class)), \
                                    nullptr, nullptr, nullptr, nullptr};                                 \
  objc_class _kr_class_##TAG = {{&_kr_metaclass_##TAG}, nullptr, NAMESTRING, 0, CLS_CLASS, long(SIZE),     \
                                nullptr, nullptr, nullptr, nullptr}

#define _KR_REGISTER(TAG, CLS, CLASSNAME, SUPERNAME, CATNAME, ...)                                       \
  static const objc_method_def _kr_methods_##TAG[] = {__VA_ARGS__ __VA_OPT__(, ) objc_method_def{}};     \
  static objc_registration _kr_registration_##TAG = {nullptr, CLS, CLASSNAME, SUPERNAME, CATNAME,       \
                                                     _kr_methods_##TAG, NO};                             \
  static objc_registrar _kr_registrar_##TAG(&_kr_registration_##TAG)

// A class whose instances are the C++ struct NAME (deriving from SUPER's struct).
#define KR_DEFINE_CLASS(NAME, SUPER, ...)        \
  _KR_CLASS_RECORDS(NAME, #NAME, sizeof(NAME)); \
  _KR_REGISTER(NAME, &_kr_class_##NAME, #NAME, #SUPER, nullptr __VA_OPT__(, ) __VA_ARGS__)

// The same for a class whose name is any string (one that is not a C++
// identifier, such as "%HiddenCounter"): TAG is the C++ identifier of its
// records (KR_CLASS(TAG), KR_DECLARE_CLASS(TAG)), STRUCT the instance struct,
// SUPERNAME the superclass's name as a string (nullptr for a root class).
#define KR_DEFINE_CLASS_NAMED(TAG, NAMESTRING, STRUCT, SUPERNAME, ...) \
  _KR_CLASS_RECORDS(TAG, NAMESTRING, sizeof(STRUCT));                  \
  _KR_REGISTER(TAG, &_kr_class_##TAG, NAMESTRING, SUPERNAME, nullptr __VA_OPT__(, ) __VA_ARGS__)

#define KR_DEFINE_ROOT_CLASS(NAME, ...)         \
  _KR_CLASS_RECORDS(NAME, #NAME, sizeof(NAME)); \
  _KR_REGISTER(NAME, &_kr_class_##NAME, #NAME, nullptr, nullptr __VA_OPT__(, ) __VA_ARGS__)

#define KR_DEFINE_CATEGORY(CLASS, CATEGORY, ...) \
  _KR_REGISTER(CLASS##_##CATEGORY, nullptr, #CLASS, nullptr, #CATEGORY __VA_OPT__(, ) __VA_ARGS__)

// A category on a class named by a string; TAG names its records.
#define KR_DEFINE_CATEGORY_NAMED(TAG, CLASSNAME, CATEGORYNAME, ...) \
  _KR_REGISTER(TAG, nullptr, CLASSNAME, nullptr, CATEGORYNAME __VA_OPT__(, ) __VA_ARGS__)

// Adds a method written as a plain C++ function to a class at run time, with
// the type string and argument-frame entry derived from the function type,
// as KR_METHOD does: class_addMethod(cls, "tally", Tally_tally). For a class
// method pass the metaclass (object_getClass(cls)).
template <class F> inline BOOL class_addMethod(Class cls, const char *name, F *fn) {
  return _objc_addMethodWithInvoker(cls, sel_registerName(name), objc_fn_cast<IMP>(fn), objc_method_types<F *>,
                                    ::objc_detail::MethodTraits<F *>::invoker);
}

// The class record of a class defined with KR_DEFINE_CLASS (declare it with
// KR_DECLARE_CLASS where it is used in another file).
#define KR_DECLARE_CLASS(NAME) extern objc_class _kr_class_##NAME, _kr_metaclass_##NAME
#define KR_CLASS(NAME) (&_kr_class_##NAME)

// Protocols: objects of the class "Protocol" with these fields.
struct objc_method_description_list {
  int count;
  objc_method_description list[1];
};

struct Protocol : objc_object {
  const char *protocol_name;
  objc_protocol_list *protocol_list;  // protocols this one incorporates
  objc_method_description_list *instance_methods;
  objc_method_description_list *class_methods;
};

extern "C" {
// A new protocol with the given instance methods (names and type strings)
// that incorporates `count` other protocols.
Protocol *objc_makeProtocol(const char *name, Protocol *const *incorporated, int count,
                            const objc_method_description *instanceMethods, int methodCount);
// Adds protocols to the list a class declares it conforms to.
void class_addProtocols(Class cls, Protocol *const *protocols, int count);
BOOL protocol_conformsTo(Protocol *p, Protocol *other);
objc_method_description *protocol_descriptionForInstanceMethod(Protocol *p, SEL sel);
// Makes every pending registration take effect (the runtime does this on
// its own before any look-up).
void objc_realizeClasses(void);
}
