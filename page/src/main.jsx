import './styles.css';
import { createRoot } from 'react-dom/client';
import { StrictMode } from 'react';

createRoot(document.getElementById('root')).render(
  <StrictMode>
    <div className="stage" style={{ width: 320, height: 360 }} />
  </StrictMode>,
);
