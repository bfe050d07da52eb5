/*
 * Gives the archiving tests a small archivable node class and a hex notation for stating and
 * reading archives. The notation runs both ways: bytes turns written text into a data object and
 * hex turns a data object back into text, so passing both sides of a comparison through hex evens
 * out spacing and quoting.
 */
#include "ondrel/archiving/test/KRArchiverTestSupport.h"

#include <stdio.h>

namespace {

// The three fields go out in the order in which Node_initWithCoder reads them; a change to one
// side alone would misread the graph.
void Node_encode(TNode *self, SEL, id coder) {
  kr::encodeValueOfObjCType_at_(coder, "i", &self->value);
  kr::encodeObject_(coder, self->next);
  kr::encodeConditionalObject_(coder, self->weak);
}
id Node_initWithCoder(TNode *self, SEL, id coder) {
  kr::decodeValueOfObjCType_at_(coder, "i", &self->value);
  self->next = kr::retain(kr::decodeObject(coder));
  self->weak = kr::decodeObject(coder);  // not retained, as the original does not own it
  return self;
}
id Node_replacement(TNode *self, SEL, id) { return self->replacement ? self->replacement : self; }
void Node_dealloc(TNode *self, SEL) {
  kr::release(self->next);
  kr::release(self->replacement);
  objc_super s = {self, KR_CLASS(TNode)};
  kr::dealloc.super(&s);
}

}  // namespace

KR_DEFINE_CLASS(TNode, KRObject,
    KR_METHOD("encodeWithCoder:", Node_encode),
    KR_METHOD("initWithCoder:", Node_initWithCoder),
    KR_METHOD("replacementObjectForCoder:", Node_replacement),
    KR_METHOD("dealloc", Node_dealloc));

namespace artest {

std::string hex(id data) {
  std::string out;
  const unsigned char *p = static_cast<const unsigned char *>(kr::bytes(data));
  for (unsigned i = 0, n = kr::length(data); i < n; i++) {
    char b[4];
    snprintf(b, sizeof b, i ? " %02x" : "%02x", p[i]);
    out += b;
  }
  return out;
}

std::string body(id data) {
  std::string h = hex(data);
  // Sixteen bytes print as 47 characters and the blank after them makes 48, so an archive of the
  // header alone gives an empty body.
  return h.size() > 48 ? h.substr(48) : "";
}

id bytes(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      i++;
    } else if (text[i] == '\'') {
      size_t end = text.find('\'', i + 1);
      out += text.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      out += char(std::stoi(text.substr(i, 2), nullptr, 16));
      i += 2;
    }
  }
  return kr::dataWithBytes_length_(KR_CLASS(KRData), out.data(), unsigned(out.size()));
}

id node(int value, id next, id weak) {
  TNode *n = static_cast<TNode *>(kr::new_(KR_CLASS(TNode)));
  n->value = value;
  // Retained to match the release in Node_dealloc; weak gets no such retain, so the test must keep
  // that object alive itself.
  n->next = kr::retain(next);
  n->weak = weak;
  return n;
}

}  // namespace artest
