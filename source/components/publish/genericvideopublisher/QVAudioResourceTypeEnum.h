// Where the sound of a decoded video comes from, as audio extraction reports it.
#pragma once

enum QVAudioResourceTypeEnum {
  kQVAudioResourceTypeNone = 0,
  kQVAudioResourceTypeDecoded = 2,  // decoded from the video into a WAV file
  kQVAudioResourceTypeCopied = 3,   // a copy of the separate audio file of the video
};
