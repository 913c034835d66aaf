#pragma once

class UIApplication;

// The system's answer to the app's requests for remote notifications: a
// device token when the app is signed with the remote-notification
// entitlement, an error otherwise. Each request is answered later, on the
// main thread, through the application's callbacks.
void installRemoteNotificationRegistrar(UIApplication&);
