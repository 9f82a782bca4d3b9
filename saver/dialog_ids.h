// SPDX-License-Identifier: MIT
// Control ids of the configuration dialog, shared by its template and code.
#pragma once

#define IDC_SPHERE_COUNT 1005
