// Reason phrases of the status codes this server sends.
#pragma once

// "Unknown" for a code it has no text for.
const char *http_status_text(int code);
