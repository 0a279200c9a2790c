// The foundation's real number: the model and the settings keep doubles under this name.
#pragma once

typedef double QVReal;
