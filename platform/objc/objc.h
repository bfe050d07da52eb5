// The object runtime: objects, classes, selectors and method records, and the
// C-level operations on them. Message sending lives in objc-msg.h, class and
// category definition in objc-class.h.
//
// Objects are plain structs whose first member is `isa`; a class record is
// itself an object (its `isa` is the metaclass), so Class converts to id.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct objc_class;
struct objc_selector;
struct objc_object {
  struct objc_class *isa;
};
typedef struct objc_object *id;
typedef struct objc_class *Class;
typedef const struct objc_selector *SEL;
typedef id (*IMP)(id, SEL, ...);
typedef signed char BOOL;
typedef uint16_t unichar;
#define YES ((BOOL)1)
#define NO ((BOOL)0)
#define nil nullptr
#define Nil nullptr

// Converts between function pointer types without a cast warning: method
// functions have their natural signatures, IMP is the generic one.
template <class To, class From> inline To objc_fn_cast(From f) noexcept {
  return reinterpret_cast<To>(reinterpret_cast<void (*)()>(f));
}

// An argument frame: the bytes of an i386 call's arguments, receiver at
// offset 0, selector at 4, then every argument in a slot of its size rounded
// up to four bytes.
typedef char *marg_list;

// Calls `imp` with the arguments read out of `frame` and stores the result
// (if any) at `result`. One invoker exists per method signature; the type
// string of the method describes the same frame.
typedef void (*objc_frame_invoker)(IMP imp, const char *frame, void *result);

struct objc_method {
  SEL method_name;
  char *method_types;
  IMP method_imp;
  objc_frame_invoker method_invoker;  // null for C-variadic methods
};

struct objc_method_list {
  struct objc_method_list *method_next;
  int method_count;
  struct objc_method method_list[1];
};

struct objc_method_description {
  SEL name;
  char *types;
};

struct objc_protocol_list {
  struct objc_protocol_list *next;
  int count;
  id list[1];  // protocol objects
};

// Instance variables of a class made at run time (classes defined from C++
// describe their fields with the struct instead and have no list).
struct objc_ivar {
  const char *ivar_name;
  const char *ivar_type;
  int ivar_offset;  // from the start of the instance
};
typedef struct objc_ivar *Ivar;

struct objc_ivar_list {
  int ivar_count;
  struct objc_ivar ivar_list[1];
};

struct objc_cache;

// Class flags kept in `info`.
enum : long {
  CLS_CLASS = 0x1,
  CLS_META = 0x2,
  CLS_INITIALIZED = 0x4,
  CLS_POSING = 0x8,
  CLS_LINKED = 0x10,
  CLS_INITIALIZING = 0x20,
  CLS_CONSTRUCTING = 0x40,  // made by objc_allocateClassPair, not yet registered
};

// The ten words of a class record.
struct objc_class : objc_object {
  struct objc_class *super_class;
  const char *name;
  long version;
  long info;
  long instance_size;
  struct objc_ivar_list *ivars;
  struct objc_method_list *methods;
  struct objc_cache *cache;
  struct objc_protocol_list *protocols;
};

// The i386 layout the library depends on.
static_assert(sizeof(void *) == 4, "the object runtime is 32-bit i386 code");
static_assert(sizeof(objc_class) == 40, "a class record is ten words");

extern "C" {
Class objc_getClass(const char *name);
Class objc_lookUpClass(const char *name);
const char *sel_getName(SEL sel);
SEL sel_getUid(const char *name);
SEL sel_registerName(const char *name);
BOOL sel_isMapped(SEL sel);
struct objc_method *class_getInstanceMethod(Class cls, SEL sel);
struct objc_method *class_getClassMethod(Class cls, SEL sel);
unsigned method_getNumberOfArguments(struct objc_method *m);
unsigned method_getSizeOfArguments(struct objc_method *m);
// Type string and frame offset of argument `index` (0 is the receiver, 1 the
// selector); answers the type pointer, or null when there is no such argument.
const char *method_getArgumentInfo(struct objc_method *m, int index, const char **type, int *offset);
void *object_getIndexedIvars(id obj);
const char *object_getClassName(id obj);
Class class_poseAs(Class impostor, Class original);
void objc_setMultithreaded(BOOL flag);
BOOL objc_isMultithreaded(void);
// Sends `op` with the arguments in `frame` (of `size` bytes) and answers an
// object or integer result; objc_msgSendvInto stores a result of any type.
id objc_msgSendv(id self, SEL op, unsigned size, marg_list frame);
void objc_msgSendvInto(id self, SEL op, unsigned size, marg_list frame, void *result);
// The same with the size of the result storage, which a forwarded message's
// result never exceeds (0: unknown, the storage fits the result).
void objc_msgSendvSized(id self, SEL op, unsigned size, marg_list frame, void *result, unsigned resultSize);
// The method record that answers `op` for instances of `cls`, searching
// superclasses; the cache is filled on the way.
struct objc_method *_objc_lookupMethod(Class cls, SEL op);
// Adds a method list to a class (or, for class methods, to its metaclass) and
// flushes the method caches.
void class_addMethods(Class cls, struct objc_method_list *list);
BOOL class_isMetaClass(Class cls);
Class object_getClass(id obj);

// Replaceable hooks for allocation, copying and freeing objects. Each takes
// the zone as an untyped pointer (a KXZone of the older system library).
extern id (*_zoneAlloc)(Class cls, unsigned extraBytes, void *zone);
extern id (*_zoneCopy)(id obj, unsigned extraBytes, void *zone);
extern id (*_dealloc)(id obj);
// The class a freed object refers to after the default `_dealloc`.
Class _objc_freedObjectClass(void);
// While on, freed objects stay unreused (in a bounded ring) so that their
// class keeps reading as the freed-object class.
void _objc_setFreedObjectQuarantine(BOOL flag);
// Called for every message sent to a freed object; the default writes one
// line to standard error. Answers the message's (object) result.
extern id (*_objc_freedObjectMessageHook)(id obj, SEL op);
// Called when a message reaches an object whose class has neither the method
// nor `forward::`; the default writes one line to standard error and aborts.
extern void (*_objc_unrecognizedHook)(id obj, SEL op);
// Called when a message reaches a class that was registered but cannot be
// linked because a superclass never appeared. `message` names the class and
// the missing superclass ("class Leaf cannot be used: its superclass Root is
// not defined"). The default writes it to standard error and aborts; the
// object library raises it as an exception.
extern void (*_objc_unusableClassHook)(Class cls, const char *message);

// Classes made at run time (by name, for example one read from an archive
// or a bundle's description):
//   Class c = objc_allocateClassPair(objc_getClass("KRObject"), name, 0);
//   class_addIvar(c, "tally", sizeof(int), alignof(int), "i");
//   class_addMethod(c, sel_registerName("tally"), imp, "i8@0:4");
//   objc_registerClassPair(c);
// A new class and metaclass, subclass of `superclass` (nil: a new root
// class), whose instances are `extraBytes` larger than the superclass's.
// Answers nil when the name is empty or already used (by a registered class
// or another pair under construction), or the superclass cannot be used.
Class objc_allocateClassPair(Class superclass, const char *name, size_t extraBytes);
// Makes a pair made by objc_allocateClassPair known by its name; from now on
// its instance variables are fixed. Classes and categories defined from C++
// for that name (waiting because it did not exist) are linked to it now.
// Until then the pair belongs to the thread that builds it.
void objc_registerClassPair(Class cls);
// Frees a pair that was never registered; registered classes stay.
void objc_disposeClassPair(Class cls);
// Adds an instance variable at the end of an unregistered pair's instances,
// aligned to `alignment` bytes (a power of two up to 16). Answers NO for a
// registered class, a name already used in the class or its superclasses,
// or a bad alignment.
BOOL class_addIvar(Class cls, const char *name, size_t size, size_t alignment, const char *types);
// The instance variable of that name in the class or a superclass, or null.
Ivar class_getInstanceVariable(Class cls, const char *name);
const char *ivar_getName(Ivar ivar);
const char *ivar_getTypeEncoding(Ivar ivar);
int ivar_getOffset(Ivar ivar);
size_t class_getInstanceSize(Class cls);
const char *class_getName(Class cls);
// Adds a method to a class (to its metaclass for a class method) unless the
// class itself already has one of that name; answers whether it did. A
// method added this way has no argument-frame entry: forwarding and
// objc_msgSendv cannot reach it. The C++ form in objc-class.h derives the
// type string and the entry from the function type.
BOOL class_addMethod(Class cls, SEL name, IMP imp, const char *types);
BOOL _objc_addMethodWithInvoker(Class cls, SEL name, IMP imp, const char *types, objc_frame_invoker invoker);
}
