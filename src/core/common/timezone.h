#pragma once

/// Names the system's zone file in TZ when TZ is not set, before any thread
/// starts. Without TZ the C library looks at /etc/localtime again on every
/// local-time conversion (a file-system lookup for each date-time value read
/// from the database); with TZ naming the same file it reads it once. The
/// zone in use is the same. Does nothing when TZ is set or the file is absent.
void pinLocalTimeZone();
