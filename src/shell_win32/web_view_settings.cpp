#include "shell_win32/web_view_settings.h"

#include "shell_win32/com_callback.h"

namespace velmoran::shell_win32 {

HRESULT apply_settings(ICoreWebView2Settings* settings, const WebViewSettings& wanted) {
  const BOOL development = wanted.development ? TRUE : FALSE;
  const HRESULT steps[] = {
      settings->put_IsScriptEnabled(TRUE),
      settings->put_IsWebMessageEnabled(TRUE),
      settings->put_AreDefaultScriptDialogsEnabled(TRUE),
      settings->put_IsStatusBarEnabled(FALSE),
      settings->put_AreDevToolsEnabled(development),
      settings->put_AreDefaultContextMenusEnabled(TRUE),
      settings->put_AreHostObjectsAllowed(FALSE),
      settings->put_IsZoomControlEnabled(wanted.zoom ? TRUE : FALSE),
  };
  for (HRESULT step : steps)
    if (FAILED(step)) return step;
  // A runtime too old for the setting keeps its keys: nothing to turn off there.
  if (auto keys = query<ICoreWebView2Settings3>(settings, IID_ICoreWebView2Settings3))
    return keys->put_AreBrowserAcceleratorKeysEnabled(development);
  return S_OK;
}

HRESULT apply_background(ICoreWebView2Controller* controller, const config::Rgba& colour) {
  auto painted = query<ICoreWebView2Controller2>(controller, IID_ICoreWebView2Controller2);
  if (!painted) return E_NOINTERFACE;
  return painted->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{colour.alpha, colour.red, colour.green, colour.blue});
}

}  // namespace velmoran::shell_win32
