// Host objects: functions of the application that a movie calls by name and that answer at
// once with one value (an atom). The application makes one object class per player through
// IQVMiniDomHostObjectCreator; the player keeps it and deletes it with itself or on
// Terminate. The extension belongs to the application.
#pragma once

#include "QVAnimationUtilsExport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QVSWFPlayer;

namespace MiniDOM {

// One value passed to or returned by a host function.
struct QVANIMATIONUTILS_EXPORT Atom {
  enum Kind { kUndefined, kNull, kInt, kDouble, kBool, kString, kByteArray };
  Kind kind = kUndefined;
  int32_t intValue = 0;
  double doubleValue = 0.0;
  bool boolValue = false;
  std::string text;  // UTF-8
  std::shared_ptr<const std::vector<uint8_t>> bytes;
};

class ObjectClass;

// A host function: the object class, the number of arguments and the arguments.
using Handler = Atom (*)(ObjectClass* self, int argc, const Atom* argv);

struct FnDecl {
  const char* name;  // null ends a table
  Handler handler;
};

// The converters between atoms and plain values. A conversion of an atom of another kind
// gives 0, 0.0, false or "" (numbers convert between int and double; int truncates).
class QVANIMATIONUTILS_EXPORT Object {
 public:
  static Atom int2atom(int32_t value);
  static Atom double2atom(double value);
  static Atom bool2atom(bool value);
  static Atom string2atom(const char* utf8);
  static Atom null();
  static Atom undefined();
  static int32_t atom2int(const Atom& atom);
  static double atom2double(const Atom& atom);
  static bool atom2bool(const Atom& atom);
  static std::string atom2string(const Atom& atom);
  static bool isUndefined(const Atom& atom) { return atom.kind == Atom::kUndefined; }

  // The base table every object class's table extends: empty.
  static const FnDecl functions[];
};

// The application's registration of its host objects with one player.
class QVANIMATIONUTILS_EXPORT Extension {
 public:
  Extension(QVSWFPlayer* player, const char* identifier, bool flag);
  QVSWFPlayer* GetPlayer() const { return m_player; }
  const std::string& GetIdentifier() const { return m_identifier; }

 private:
  QVSWFPlayer* m_player;
  std::string m_identifier;
  bool m_flag;
};

// A host object class over a table of functions ended by an entry with a null name.
class QVANIMATIONUTILS_EXPORT ObjectClass {
 public:
  ObjectClass(Extension* extension, const FnDecl* functions);
  virtual ~ObjectClass();
  ObjectClass(const ObjectClass&) = delete;
  ObjectClass& operator=(const ObjectClass&) = delete;

  Extension* GetExtension() const { return m_extension; }
  // The function of that name; null when the table has none.
  Handler Find(const std::string& name) const;

 private:
  Extension* m_extension;
  const FnDecl* m_functions;
};

}  // namespace MiniDOM

// What the application hands to QVSWFPlayer::CreateAndOpenHostObjectConnection: makes the
// host object class for a player (null when it made one already).
class IQVMiniDomHostObjectCreator {
 public:
  virtual MiniDOM::ObjectClass* CreateHostObject(QVSWFPlayer* player) = 0;

 protected:
  ~IQVMiniDomHostObjectCreator() = default;
};

QVANIMATIONUTILS_EXPORT bool PYXAtomIsNull(const MiniDOM::Atom& atom);

// A byte array atom holding its own copy of `length` bytes. 0 on success; non-zero without
// a player or result, for a negative length or null bytes with a length.
QVANIMATIONUTILS_EXPORT int PYXByteArrayCreate(QVSWFPlayer* player, const void* bytes, int length,
                                               MiniDOM::Atom* array);
