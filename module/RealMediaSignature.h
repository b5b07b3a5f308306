// The byte signatures of the Real formats: files that begin with ".RMF" (RealMedia) or ".ra" 0xFD
// (RealAudio) are opened by the system's asynchronous file source with the RealMedia stream
// subtype, whatever their extension.
#pragma once

// Writes the signature key under Media Type\{MEDIATYPE_Stream}, and deletes the signature key
// under the null major type and the ".RM", ".RMVB" and ".RAM" extension keys. Failures are
// ignored: the module's registration goes on without them.
void RegisterRealMediaSignature();

// Deletes the signature key with both signatures; its parent key stays, and the extension keys
// are not restored.
void UnregisterRealMediaSignature();
