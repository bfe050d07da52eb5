// Dictionaries in property-list files: the file's bytes are text in the
// KORVANOS encoding read with -propertyList; writing goes the other way
// through the data object's (atomic) file writing.
#include "ondrel/collections/KRDictionary.h"
#include "ondrel/data/KRData.h"
#include "ondrel/data/KRPropertyList.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRMessages.h"

namespace {

// The tree in the file, autoreleased; nil when the file cannot be read or
// does not hold property-list text. A raise while reading counts as no tree.
id property_list_of_file(id path) {
  id data = kr::initWithContentsOfFile_(kr::alloc(KR_CLASS(KRData)), path);
  if (!data) return nil;
  id text = kr::initWithData_encoding_(kr::alloc(KR_CLASS(KRString)), data, KRKORVANOSStringEncoding);
  kr::release(data);
  id tree = nil;
  KR_DURING
    tree = kr::propertyList(text);
  KR_HANDLER
    tree = nil;
  KR_ENDHANDLER
  kr::release(text);
  return tree;
}

id Dictionary_initWithContentsOfFile(KRDictionary *self, SEL, id path) {
  id tree = property_list_of_file(path);
  if (!kr::isKindOfClass_(tree, KR_CLASS(KRDictionary))) {
    kr::dealloc(self);
    return nil;
  }
  return kr::initWithDictionary_(self, tree);
}

BOOL Dictionary_writeToFile(KRDictionary *self, SEL, id path, BOOL atomically) {
  id data = kr::dataUsingEncoding_(kr::description(self), KRKORVANOSStringEncoding);
  return kr::writeToFile_atomically_(data, path, atomically);
}

}  // namespace

KR_DEFINE_CATEGORY(KRDictionary, KRDictionaryPropertyListFiles,
    KR_METHOD("initWithContentsOfFile:", Dictionary_initWithContentsOfFile),
    KR_METHOD("writeToFile:atomically:", Dictionary_writeToFile));
