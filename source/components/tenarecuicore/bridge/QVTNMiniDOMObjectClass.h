// The host object class the UI's player exposes: its 18 functions, each reading from or
// writing to the DOM host communicator. The web movie's "/host/" requests and a scripted
// movie's host calls reach the same table through the player.
#pragma once

#include "MiniDOM.h"

class IQVTNMiniDomHostObjectCommunicator;
class QVSWFPlayer;

class QVTNMiniDOMObjectClass : public MiniDOM::ObjectClass {
 public:
  QVTNMiniDOMObjectClass(MiniDOM::Extension* extension, QVSWFPlayer* player,
                         IQVTNMiniDomHostObjectCommunicator* communicator);
  ~QVTNMiniDOMObjectClass() override;

  QVSWFPlayer* GetPlayer() const { return m_player; }
  IQVTNMiniDomHostObjectCommunicator* GetCommunicator() const { return m_communicator; }

 private:
  QVSWFPlayer* m_player;
  IQVTNMiniDomHostObjectCommunicator* m_communicator;
};
