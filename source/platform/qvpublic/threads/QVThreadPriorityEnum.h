// Scheduling priority a worker thread asks for. Callers pass 0 (normal) or 2 (highest).
#pragma once

enum QVThreadPriorityEnum {
  kQVThreadPriorityNormal = 0,
  kQVThreadPriorityAboveNormal = 1,
  kQVThreadPriorityHighest = 2,
};
