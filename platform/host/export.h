// Visibility of the host stand-in's interface: the host library exports it to every plug-in.
#pragma once

#define KORVEL_HOST_API __attribute__((visibility("default")))
