#include "winetests/GraphObjects.h"

#include "winetests/JsonText.h"

ComRef<IPin> FindFreePin(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComRef<IEnumPins> pins;
    if (filter == nullptr || FAILED(filter->EnumPins(pins.Out()))) {
        return {};
    }
    ComRef<IPin> pin;
    while (pins->Next(1, pin.Out(), nullptr) == S_OK) {
        PIN_DIRECTION dir{};
        ComRef<IPin> peer;
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == direction &&
            pin->ConnectedTo(peer.Out()) == VFW_E_NOT_CONNECTED) {
            return pin;
        }
    }
    return {};
}

std::string PinName(IPin* pin) {
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info))) {
        return "?";
    }
    if (info.pFilter != nullptr) {
        info.pFilter->Release();
    }
    return Utf8(info.achName);
}

std::string FilterName(IBaseFilter* filter) {
    FILTER_INFO info{};
    if (FAILED(filter->QueryFilterInfo(&info))) {
        return "?";
    }
    if (info.pGraph != nullptr) {
        info.pGraph->Release();
    }
    return Utf8(info.achName);
}

std::string PinPath(IPin* pin) {
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info))) {
        return "?";
    }
    std::string path = info.pFilter != nullptr ? FilterName(info.pFilter) : "?";
    if (info.pFilter != nullptr) {
        info.pFilter->Release();
    }
    return path + ":" + Utf8(info.achName);
}

void FreeMediaTypeContents(AM_MEDIA_TYPE& type) {
    if (type.pbFormat != nullptr) {
        CoTaskMemFree(type.pbFormat);
        type.pbFormat = nullptr;
    }
    type.cbFormat = 0;
    if (type.pUnk != nullptr) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}
