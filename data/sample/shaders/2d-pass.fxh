        EnableCulling = FALSE;
        EnableDepthTest = FALSE;
        EnableDepthMask = FALSE;
