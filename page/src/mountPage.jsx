import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { PetView } from './PetView.jsx';

export function mountPage() {
  createRoot(document.getElementById('root')).render(
    <StrictMode>
      <PetView />
    </StrictMode>,
  );
}
